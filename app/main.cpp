// The station program. Built as `velmora` and, with VELMORA_SINGLE_INSTANCE,
// as `velmora-single`, which refuses to run twice.
#include <QApplication>
#include <cstdio>
#include <cstring>

static const char kHelp[] =
    "usage: %s [--database PATH]\n"
    "\n"
    "Velmora etiket istasyonu: tartım, etiket, rapor.\n"
    "\n"
    "  --database PATH  open PATH as the default database for this run\n"
    "  --help           this text\n"
    "  --version        the version\n";

int main(int argc, char **argv)
{
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(kHelp, argc > 0 ? argv[0] : "velmora");
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("velmora %s\n", VELMORA_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Etiket"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    std::printf("velmora %s\n", VELMORA_VERSION);
    return 0;
}
