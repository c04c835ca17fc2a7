// Fuzz target: arbitrary chunks from the line, decimal settings, prices, scale
// types and manual answers through the weight poll, "Ağırlık Gir" and the
// transfer. Built and run by scripts/fuzz-scale.sh (libFuzzer, ASan, UBSan).
#include "core/dialogs.h"
#include "core/textcodec.h"
#include "scale/weightlogic.h"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

using namespace velmora;
using namespace velmora::scale;

namespace {

QString takeText(FuzzedDataProvider &p, size_t max)
{
    const std::string s = p.ConsumeRandomLengthString(max);
    return fromCp1254(QByteArray(s.data(), int(s.size())), true);
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider p(data, size);
    static const char *const kDecimals[] = {"0", "1", "2", "3", "5", "x", "", "-1", " 3", "99999999999"};
    static const char *const kTypes[] = {"TEM", "CAS", "cas", ""};
    WeightScreen s;
    s.portOpen = true;
    s.decimals = p.ConsumeBool() ? QString::fromLatin1(p.PickValueInArray(kDecimals)) : takeText(p, 6);
    s.scaleType = QString::fromLatin1(p.PickValueInArray(kTypes));
    s.price = takeText(p, 24);
    s.saleType = p.ConsumeBool() ? kSaleTypeKilo : takeText(p, 6);
    s.mode = p.ConsumeBool() ? kModeWeighed : takeText(p, 16);
    s.terazili = p.ConsumeBool();
    const QString answer = takeText(p, 16);
    const QString chunk = takeText(p, 256);

    const Reading r = parseChunk(chunk, s.scaleType);
    if (r.kind == FrameKind::Weight || r.kind == FrameKind::WrongUnit) {
        check(r.field.size() >= 5 && r.field.size() < chunk.size());
        check(r.displayField.size() <= r.field.size());
    }
    pollWeight(s, chunk);
    check(s.rawChunk == chunk);
    const QString rest = p.ConsumeRemainingBytesAsString().c_str();
    pollWeight(s, rest); // a second poll on whatever is left
    // The same with the reading's history and the rest rule.
    WeightHistory history;
    history.setScaleType(s.scaleType);
    history.portOpened(0);
    pollWeight(s, history, chunk, 100, true);
    pollWeight(s, history, rest, 2000, false);
    (void)history.atRest();
    (void)history.state(5000);

    ScriptedDialogs dialogs;
    dialogs.answerText(answer);
    enterWeight(s, dialogs);
    dialogs.answerText(answer);
    transferWeight(s, dialogs);
    autoTransfer(s, dialogs);
    s.weightDisplay = kNoReading;
    s.terazili = false;
    dialogs.answerText(answer);
    enterWeight(s, dialogs);
    (void)removeSeparators(chunk);
    (void)modeAllowsTransfer(chunk);
    return 0;
}
