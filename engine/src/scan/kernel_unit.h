// What the unit of every instruction set includes before its target
// region: the shared headers that the generic code uses. Behind them the
// unit opens its region and its namespace, and in an anonymous namespace
// (so that the compiler sees every caller, and inlines as it would in one
// function) includes generic/bits.h, defines its Kernel and includes
// generic/scan.h; behind that, generic/entry_points.h defines the unit's
// entry points (avx2.cpp shows the whole of it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "block_scanner.h"
#include "implementations.h"
#include "scan_setup.h"
#include "target.h"
#include "vorbel/engine/csv_writer.h"
#include "vorbel/engine/record_scanner.h"
#include "vorbel/engine/removal_rules.h"
