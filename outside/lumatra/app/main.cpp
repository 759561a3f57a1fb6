// lumatra: the desktop host stand-in. Loads the mass plug-in (and the NMR
// library when present), runs the steps the command line asks for, in a
// fixed order (open, import, molecule, script, save, dump-state,
// screenshot), then shows the window, or ends with --quit or when a
// script closed the window (File, Quit).
//
// Exit status: 0, 1 when a step failed (each failure written to standard
// error with the file and the reason; the other steps still run) or when
// the address-space limit leaves no room for the script engine (said
// before anything starts), 2 for a bad command line. --help (-h) prints
// the usage on standard output.
#include "addressspace.h"
#include "batchguard.h"
#include "document.h"
#include "hostwindow.h"
#include "sayline.h"

#include "ksdialogrunner.h"
#include "ksfiles.h"
#include "ksstdout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>
#include <QRawFont>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const char kUsage[] =
    "usage: lumatra [--plugin PATH] [--open DOCUMENT] [--import FILE]... [--molecule MOLFILE]...\n"
    "               [--script FILE]... [--save DOCUMENT] [--dump-state FILE] [--screenshot PNG] [--quit]\n"
    "       lumatra --help\n";

struct Options {
    QString plugin;
    QString open;
    QStringList imports;
    QStringList molecules;
    QStringList scripts;
    QString save;
    QString dumpState;
    QString screenshot;
    bool quit = false;
    bool help = false;
};

// False with the reason for an unknown option or a missing value.
bool parseOptions(const QStringList& args, Options& o, QString& error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--quit")) {
            o.quit = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
            return true;
        }
        static const QStringList withValue = {"--plugin", "--open", "--import", "--molecule", "--script",
                                              "--save", "--dump-state", "--screenshot"};
        if (!withValue.contains(a)) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty() || args.at(i + 1).startsWith(QLatin1String("--"))) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        const QString v = args.at(++i);
        if (a == QLatin1String("--plugin"))
            o.plugin = v;
        else if (a == QLatin1String("--open"))
            o.open = v;
        else if (a == QLatin1String("--import"))
            o.imports << v;
        else if (a == QLatin1String("--molecule"))
            o.molecules << v;
        else if (a == QLatin1String("--script"))
            o.scripts << v;
        else if (a == QLatin1String("--save"))
            o.save = v;
        else if (a == QLatin1String("--dump-state"))
            o.dumpState = v;
        else
            o.screenshot = v;
    }
    return true;
}

// Qt's offscreen platform warns at every shown window that it cannot pass
// size hints to a window manager (there is none); a batch run would print
// two such lines before its own. Everything else goes on as Qt prints it.
QtMessageHandler qtDefaultHandler = nullptr;

void quietOffscreenHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qtDefaultHandler(type, context, message);
}

// Why no text can be drawn (no font to draw it with), empty where it can:
// without one, the window, its plots, reports and screenshots would carry
// no text at all, and nothing would say so.
QString whyNoText()
{
    // The font configuration names its generic families (Sans Serif,
    // Serif, Monospace) even without a font file behind them: what counts
    // is whether the default font resolves to a file that draws letters.
    const QRawFont raw = QRawFont::fromFont(QApplication::font());
    if (!raw.isValid() || raw.familyName().isEmpty()) {
        const QByteArray config = qgetenv("FONTCONFIG_FILE");
        return QStringLiteral("no font file is found where the font configuration looks") +
               (config.isEmpty() ? QString() : QStringLiteral(" (FONTCONFIG_FILE=%1)").arg(QFile::decodeName(config)));
    }
    for (quint32 glyph : raw.glyphIndexesForString(QStringLiteral("Aa0")))
        if (glyph == 0 || raw.pathForGlyph(glyph).isEmpty())
            return QStringLiteral("the font found, \"%1\", draws no letters or digits").arg(raw.familyName());
    return QString();
}

int run(int argc, char** argv)
{
    // Beyond a file-size limit a save fails and is reported, the earlier
    // file kept, instead of the signal ending the window without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setOrganizationName(QStringLiteral("Kestrom"));
    QApplication::setApplicationName(QStringLiteral("Lumatra"));
    // Read before QApplication takes its own options out (it would take
    // --plugin as a generic plug-in of its own), and before it needs a
    // display: the usage and a bad command line are answered without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    // Qt names files by text in the locale's encoding (UTF-8): a name whose
    // bytes are no such text would reach the file system as another name
    // (with U+FFFD in place of the bytes). It is refused, named as given.
    for (int i = 1; i < argc; ++i) {
        if (QFile::encodeName(arguments.at(i)) != QByteArray(argv[i])) {
            lumatra::sayLine("\"" + std::string(argv[i]) +
                             "\" is not valid UTF-8: the host window names files in UTF-8 only, and would open or "
                             "write another file");
            return 2;
        }
    }
    Options options;
    QString error;
    if (!parseOptions(arguments, options, error)) {
        lumatra::sayLine(error);
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Under too low an address-space limit the script engine would end the
    // program with SIGSEGV when the window makes it: said first.
    const QString shortfall = lumatra::addressSpaceShortfall(lumatra::currentAddressSpace());
    if (!shortfall.isEmpty()) {
        lumatra::sayLine(shortfall);
        return 1;
    }
    // Without a display Qt's default platform ends the program with
    // SIGABRT and a core: said first, with the ways that work. Qt tries
    // the platforms of a list ("xcb;offscreen") in turn: only a list of
    // xcb alone needs the display.
    bool needsDisplay = true;
    for (const QByteArray& entry : qgetenv("QT_QPA_PLATFORM").split(';')) {
        const QByteArray name = entry.split(':').first().trimmed();
        if (!name.isEmpty() && name != "xcb")
            needsDisplay = false;
    }
    if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        lumatra::sayLine(QStringLiteral("no display to show the window on (DISPLAY is not set); where there is none, "
                                        "run it under xvfb-run -a, or with QT_QPA_PLATFORM=offscreen for a batch "
                                        "run"));
        return 1;
    }
    qtDefaultHandler = qInstallMessageHandler(quietOffscreenHandler);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString noText = whyNoText();
    if (!noText.isEmpty())
        lumatra::sayLine(QStringLiteral("text cannot be drawn: %1; the window, its plots, reports and screenshots "
                                        "show none")
                             .arg(noText));

    // A batch run never waits for a person: modal Qt dialogs and boxes are
    // closed as cancelled and reported; questions through the platform's
    // dialog service are cancelled by a runner without answers.
    std::unique_ptr<lumatra::BatchGuard> guard;
    ks::dialogs::ScriptedDialogRunner noAnswers;
    std::unique_ptr<ks::dialogs::ScopedDialogRunner> scopedRunner;
    if (options.quit) {
        guard = std::make_unique<lumatra::BatchGuard>();
        scopedRunner = std::make_unique<ks::dialogs::ScopedDialogRunner>(noAnswers);
    }

    // One step: the call fills a fresh reason, and the failure line is made
    // only after it returned, so a line never carries another step's reason.
    bool failed = false;
    auto step = [&failed](const QString& file, const QString& prefix, auto&& call) {
        QString why;
        if (!call(why)) {
            lumatra::sayLine(file + QStringLiteral(": ") + prefix + why);
            failed = true;
        }
    };

    int status = 0;
    {
        lumatra::LumatraWindow window;
        window.setBatch(options.quit);
        window.show();
        const QString libDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib")).absolutePath();
        const QString plugin = options.plugin.isEmpty() ? libDir + QStringLiteral("/Ionvale.so") : options.plugin;
        step(plugin, QString(), [&](QString& why) { return window.loadPlugin(plugin, why); });
        // By its soname: a runtime package has no libYarbex.so link.
        window.loadNmrLibrary(libDir + QStringLiteral("/" KS_YARBEX_SONAME));

        if (!options.open.isEmpty())
            step(options.open, QString(), [&](QString& why) { return window.openDocument(options.open, why); });
        for (const QString& f : options.imports)
            step(f, QString(), [&](QString& why) { return window.importFile(f, why); });
        for (const QString& f : options.molecules)
            step(f, QString(), [&](QString& why) { return window.addMolecule(f, why); });
        for (const QString& f : options.scripts)
            step(f, QString(), [&](QString& why) { return window.runScript(f, why); });
        if (!options.save.isEmpty())
            step(options.save, QStringLiteral("not saved: "),
                 [&](QString& why) { return window.saveDocument(options.save, why); });
        if (!options.dumpState.isEmpty()) {
            step(options.dumpState, QStringLiteral("state not written: "), [&](QString& why) {
                const QByteArray json = QJsonDocument(window.stateDump()).toJson(QJsonDocument::Indented);
                return lumatra::writeFileAtomically(options.dumpState, json, why);
            });
        }
        if (!options.screenshot.isEmpty())
            step(options.screenshot, QStringLiteral("screenshot not written: "),
                 [&](QString& why) { return window.saveScreenshot(options.screenshot, why); });

        // A script's File, Quit (or anything else that closed the window,
        // after its question where the document changed) closed it before
        // the event loop ran, where closing it would have ended the loop:
        // there is nothing left to wait for.
        if (!options.quit && window.isVisible())
            status = app.exec();
        else if (options.quit && window.hasUnsavedChanges())
            // Nobody to ask: said, as the closed boxes are. A window a
            // script closed asked its question, and the user answered it.
            lumatra::sayLine(QStringLiteral("batch run: dropped the document's unsaved changes"));
    }
    return failed ? 1 : status;
}

}  // namespace

// A script's print goes to standard output, whether the window ran or not.
int main(int argc, char** argv)
{
    return ks::finishStandardOutput("lumatra", run(argc, argv));
}
