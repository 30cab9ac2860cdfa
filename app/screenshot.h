// The README's picture: with VORBEL_SCREENSHOT naming a PNG file, the window
// saves an image of itself once it has been painted, and the program ends.
// Without it nothing changes.
#pragma once

class QWidget;

namespace vorbel {

void GrabWhenAsked(QWidget& window);

}  // namespace vorbel
