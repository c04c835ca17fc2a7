// The main screen's side of the layout window's drawing: what LayoutPreview
// asks of Labelling at each redraw (the shown product's label, the print
// parameters and switches, the label printer's resolution, the band height
// its report keeps). Kept apart from the print command (labelling.cpp) and
// from the drawing (layoutpreview.cpp), which knows nothing of the main screen.
#pragma once

#include "label/layoutpreview.h"

namespace velmora::label {

class Labelling;

// The drawing's source wired to `labelling`, which must outlive it.
LayoutPreviewSource layoutPreviewSource(Labelling &labelling);

} // namespace velmora::label
