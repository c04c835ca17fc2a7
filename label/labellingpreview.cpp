#include "label/labellingpreview.h"

#include "label/labelling.h"
#include "label/labelnames.h"

namespace velmora::label {

LabelRow Labelling::layoutLabel() const
{
    ComposeInput in;
    in.product = currentProduct();
    in.mode = m_board.text(names::mode);
    in.manualWeight = m_board.text(names::manualWeightBox);
    in.quantity = m_board.text(names::quantityBox);
    in.message = m_board.text(names::message);
    in.fields = LabelFields{m_board.text(names::barcodeValue), m_board.text(names::stockCode),
                            m_board.text(names::labelName), m_board.text(names::priceLine),
                            m_board.text(names::amountLine)};
    in.amountBox = m_board.text(names::amountBox);
    in.prefixBox = m_board.text(names::prefixBox);
    in.amountDisplay = m_board.text(names::amountDisplay);
    return layoutLabelRow(in, m_currencySuffix, m_board.text(names::clock), m_board.text(names::date));
}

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
