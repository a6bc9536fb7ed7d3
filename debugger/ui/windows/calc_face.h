#pragma once
// The calculator's face, drawn by our own code: the case, the screen bezel
// with the model's name, and every key at its place on the face (the key
// table's rectangles, so the picture and the mouse regions agree) with its
// own, 2nd and Alpha labels. 238 x 525 pixels; the LCD rectangle is left in
// the blank screen colour for the window to draw into.
#include <QPixmap>
#include <string_view>

namespace calcdbg {

// The face of a model key ("QWK5Plus", "QWK5pg", "QWK3"); any other key gets
// the QW-K5 Plus face.
QPixmap CalculatorFace(std::string_view model_key);

}  // namespace calcdbg
