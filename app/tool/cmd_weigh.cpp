// velmora-tool weigh: the weight poll, "Ağırlık Gir" and the transfer on one
// JSON object, step by step.
#include "tool/command.h"
#include "tool/commandline.h"

#include "core/dialogs.h"
#include "scale/weightlogic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;

namespace {

// A missing key or a value that is not a JSON string gives an empty text, so a price has to be
// written as "12.5"; the bare number 12.5 reads as empty.
QString text(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }

// Only a real JSON boolean counts: a missing key, the number 0 or the string "false" all give the
// fallback.
bool flag(const QJsonObject &o, const char *key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

int run(const QStringList &args)
{
    tool::CommandLine line("weigh");
    if (!line.parse(args))
        return line.exitCode();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(tool::readAllStdin(), &err);
    if (err.error != QJsonParseError::NoError)
        return tool::fail(2, QStringLiteral("malformed JSON: %1 at offset %2").arg(err.errorString()).arg(err.offset));
    if (!doc.isObject())
        return tool::fail(2, QStringLiteral("malformed JSON: expected an object"));
    const QJsonObject o = doc.object();

    // One screen serves all steps, so each step starts from what the one before left in it.
    scale::WeightScreen s;
    s.scaleType = text(o, "scaleType");
    s.decimals = text(o, "decimals");
    s.price = text(o, "price");
    s.saleType = text(o, "saleType");
    s.mode = text(o, "mode");
    s.terazili = flag(o, "terazili", true);
    s.portOpen = flag(o, "portOpen", true);
    // An absent state becomes an empty object, so the five fields below then start empty.
    const QJsonObject state = o.value(QLatin1String("state")).toObject();
    s.weightDisplay = text(state, "weightDisplay");
    s.amountDisplay = text(state, "amountDisplay");
    s.weightBox = text(state, "weightBox");
    s.manualWeightBox = text(state, "manualWeightBox");
    s.amountBox = text(state, "amountBox");
    s.rawChunk.clear();

    QJsonArray states;
    // Lives across the steps, so that the cut for one poll can depend on the chunks read in
    // earlier polls.
    scale::FrameSync frames;
    frames.startAtFrame(); // the first poll begins with a frame of its own
    const QJsonArray steps = o.value(QLatin1String("steps")).toArray();
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonObject step = steps.at(i).toObject();
        // New for each step, so the messages in a state are those of that step alone.
        ScriptedDialogs dialogs;
        // The keys are tried in this order: a step holding both "poll" and "transfer" runs only
        // the poll.
        if (step.contains(QLatin1String("poll"))) {
            const QString chunk = step.value(QLatin1String("poll")).toString();
            // frontCut() has to be taken before read() takes in this chunk; the other way round,
            // the poll would get a cut that already reflects its own chunk.
            scale::pollWeight(s, chunk, frames.frontCut());
            frames.read(chunk);
        } else if (step.contains(QLatin1String("enterWeight"))) {
            const QJsonObject e = step.value(QLatin1String("enterWeight")).toObject();
            // An answer is handed over only when the key is there, so an absent answer differs
            // from an empty one.
            if (e.contains(QLatin1String("answer")))
                dialogs.answerText(text(e, "answer"));
            scale::enterWeight(s, dialogs);
        } else if (step.contains(QLatin1String("transfer"))) {
            scale::transferWeight(s, dialogs);
        } else {
            // The step number counts from 0. States are printed only after the loop, so a bad step
            // leaves stdout empty even when earlier steps ran.
            return tool::fail(2, QStringLiteral("step %1: expected \"poll\", \"enterWeight\" or \"transfer\"").arg(i));
        }
        QJsonObject out;
        out.insert(QLatin1String("weightDisplay"), s.weightDisplay);
        out.insert(QLatin1String("amountDisplay"), s.amountDisplay);
        out.insert(QLatin1String("weightBox"), s.weightBox);
        out.insert(QLatin1String("manualWeightBox"), s.manualWeightBox);
        out.insert(QLatin1String("amountBox"), s.amountBox);
        out.insert(QLatin1String("rawChunk"), s.rawChunk);
        out.insert(QLatin1String("messages"), QJsonArray::fromStringList(dialogs.messages()));
        states.append(out);
    }
    QJsonObject result;
    result.insert(QLatin1String("states"), states);
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(weigh, "weigh", "< INPUT.json",
                     "run the weight poll, \"Ağırlık Gir\" and the transfer on one JSON object from stdin",
                     false, run);
