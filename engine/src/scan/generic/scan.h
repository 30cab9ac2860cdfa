// The scanner and the counter of one instruction set. `Kernel` is the
// unit's own: ScalarKernel, or VectorKernel over its vectors
// (vector_kernel.h).
//
// Generic code: included inside the namespace of an instruction set (see
// kernel_unit.h).
#pragma once

#include "../byte_transition.h"
#include "spans.h"
// The main pass: the class, then its members by the part of a block they
// take.
#include "fast_scanner.h"
#include "pair_window.h"
#include "plain_window.h"
#include "quoted_window.h"
#include "scanner_fields.h"
#include "text_window.h"
// The line count.
#include "fast_counter.h"
