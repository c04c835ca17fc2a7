/*
 * Wires the layout drawing to a Labelling through callbacks that capture it by reference and read
 * it afresh at each call.
 */
#include "label/labellingpreview.h"

#include "label/labelling.h"
#include "label/labelnames.h"

namespace velmora::label {

LabelRow Labelling::layoutLabel() const
{
    return layoutLabelRow(composeInputFromScreen(), m_currencySuffix, m_board.text(names::clock), m_board.text(names::date));
}

// Returns 0.0 while the resolution is unknown, so a caller must test the value before dividing by
// it.
double Labelling::printerDpi() const
{
    return m_output.resolutionKnown() ? m_output.resolution() : 0.0;
}

LayoutPreviewSource layoutPreviewSource(Labelling &labelling)
{
    LayoutPreviewSource source;
    source.row = [&labelling] { return labelling.layoutLabel(); };
    source.params = [&labelling] { return labelling.printParams(); };
    source.switches = [&labelling] { return labelling.switches(); };
    source.printerDpi = [&labelling] { return labelling.printerDpi(); };
    source.bandHeightMm = [&labelling] { return labelling.labelReport().band().heightMm(); };
    return source;
}

} // namespace velmora::label
