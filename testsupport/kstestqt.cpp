/*
 * Answers modal widgets and fakes settings-write failures for Qt tests. Each whenModal call
 * appends a ModalAnswer to g_answers and starts it polling QApplication::activeModalWidget() from
 * single-shot timers; answers take widgets in the order given, and finishModalAnswers empties the
 * list and reports each answer. useCaseSettings points QSettings into the case's folder,
 * seedSettings fills the default settings file, and SettingsWriteFault puts one of three faults in
 * front of writes to it between arm and lift.
 */
#include "kstestqt.h"

#include "kstest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ks::test {
namespace {

// Poll period, the time an answer may wait before it gives up (60000 ms, reported as 60 s), and
// the delay before a widget an act left visible is checked.
constexpr int kPollMs = 10;
constexpr qint64 kWaitLimitMs = 60000;
constexpr int kLeftOpenMs = 3000;

// Dialogs are rejected so that a blocked exec returns; other widgets are just closed.
void closeWidget(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

// One answer given to whenModal. It lives until finishModalAnswers, so
// that later answers can tell which widgets it holds; its pending timers
// die with it.
class ModalAnswer : public QObject {
public:
    // The wait clock starts here, so the 60 s limit counts from the whenModal call, not from the
    // first poll; `number` is the 1-based place in g_answers.
    ModalAnswer(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act, QWidget* except,
                const char* typeName, int number)
        : m_matches(std::move(matches)), m_act(std::move(act)), m_except(except), m_typeName(typeName),
          m_number(number)
    {
        m_waited.start();
    }

    void schedule(int ms) { QTimer::singleShot(ms, this, [this]() { poll(); }); }

    bool waiting() const { return m_state == State::Waiting; }

    // True while this answer acts on `w` or left it open: later answers
    // pass it over.
    bool holds(QWidget* w) const
    {
        // Acting counts too, so while an act runs, answers given inside it take only the new
        // widget it shows, not this one.
        return m_state != State::Waiting && m_answered == w && !m_hidden && w->isVisible();
    }

    // At the end of the test case.
    void finish()
    {
        // An answer that timed out already has m_leftOpenChecked set, so checkLeftOpen stays
        // silent for it.
        if (m_state == State::Waiting)
            ADD_FAILURE() << "no modal dialog was shown: " << describe()
                          << " was still waiting at the end of the test case";
        else
            checkLeftOpen();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the answered widget is watched; returning false lets the Hide event through
        // unchanged.
        if (watched == m_answered && event->type() == QEvent::Hide)
            m_hidden = true;
        return false;
    }

private:
    enum class State { Waiting, Acting, Answered };

    std::string describe() const
    {
        return "answer " + std::to_string(m_number) + " of the test case (a " + m_typeName + ")";
    }

    void poll();
    void checkLeftOpen()
    {
        // Runs at most once, from the 3 s timer or from finish, whichever comes first.
        if (m_leftOpenChecked || m_state != State::Answered)
            return;
        m_leftOpenChecked = true;
        // m_answered is null once the widget was deleted, which counts as closed.
        if (m_answered && !m_hidden && m_answered->isVisible()) {
            ADD_FAILURE() << "the dialog was left open by " << describe();
            closeWidget(m_answered);
        }
    }

    std::function<bool(QWidget*)> m_matches;
    std::function<void(QWidget*)> m_act;
    QPointer<QWidget> m_except;
    std::string m_typeName;
    int m_number;
    QElapsedTimer m_waited;
    State m_state = State::Waiting;
    QPointer<QWidget> m_answered;
    bool m_hidden = false;
    bool m_leftOpenChecked = false;
};

// Answers in the order they were given; those of finished test cases are
// gone.
std::vector<std::unique_ptr<ModalAnswer>> g_answers;

void ModalAnswer::poll()
{
    if (m_state != State::Waiting)
        return;
    // Answers given earlier go first; widgets they act on or left open
    // are theirs.
    bool first = true;
    // `first` drops when any earlier answer still waits; `held` when any other answer, earlier or
    // later, holds the current modal widget. With answers 1 and 2 waiting and dialog A shown, only
    // 1 acts; 2 then passes A over until A hides or another modal appears.
    bool held = false;
    bool before = true;
    QWidget* w = QApplication::activeModalWidget();
    for (const auto& other : g_answers) {
        if (other.get() == this) {
            before = false;
            continue;
        }
        if (before && other->waiting())
            first = false;
        if (w && other->holds(w))
            held = true;
    }
    if (first && w && w != m_except && !held && w->isVisible() && m_matches(w)) {
        // The filter goes on before the act runs, so a Hide caused by the act itself marks
        // m_hidden.
        m_state = State::Acting;
        m_answered = w;
        w->installEventFilter(this);
        m_act(w);
        m_state = State::Answered;
        // An act that failed half-way leaves the widget up and the test
        // blocked in exec: close it later.
        if (m_answered && !m_hidden && m_answered->isVisible())
            QTimer::singleShot(kLeftOpenMs, this, [this]() { checkLeftOpen(); });
        return;
    }
    // Timing out ends the answer and marks the left-open check done, so finish reports nothing
    // more.
    if (m_waited.elapsed() > kWaitLimitMs) {
        m_state = State::Answered;
        m_leftOpenChecked = true;
        ADD_FAILURE() << "no modal dialog was shown: " << describe() << " waited "
                      << kWaitLimitMs / 1000 << " s";
        // Only a modal widget no other answer claims is closed, so that its exec returns.
        if (first && w && w != m_except && !held && w->isVisible())
            closeWidget(w);
        return;
    }
    schedule(kPollMs);
}

}  // namespace

namespace detail {

void whenModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act, QWidget* except,
               const char* typeName)
{
    g_answers.push_back(std::make_unique<ModalAnswer>(std::move(matches), std::move(act), except, typeName,
                                                      int(g_answers.size()) + 1));
    // The first poll runs from the event loop, normally the one inside the exec that shows the
    // widget.
    g_answers.back()->schedule(0);
}

}  // namespace detail

void finishModalAnswers()
{
    // Taken first: a widget closed here may run code that answers again.
    std::vector<std::unique_ptr<ModalAnswer>> answers;
    answers.swap(g_answers);
    for (const auto& a : answers)
        a->finish();
}

QString useCaseSettings()
{
    // These names, with the paths below, make the default QSettings file
    // <config>/Kestrom/Lumatra.conf, the path returned.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrom"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumatra"));
    const QString user = QString::fromStdString(tempDir() + "/config");
    const QString system = user + QStringLiteral("/system");
    // On Unix the native format is the INI format; both are set so that
    // either spelling in the code under test lands here.
    for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(f, QSettings::UserScope, user);
        QSettings::setPath(f, QSettings::SystemScope, system);
    }
    return user + QStringLiteral("/Kestrom/Lumatra.conf");
}

void answerMessageBox(MessageBoxSeen& seen)
{
    whenModal([&seen](QMessageBox* box) {
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // button returns null when the box has no OK button; the box is then closed instead.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    });
}

void seedSettings()
{
    QByteArray everyByte;
    // 256 bytes, repeated three times: each raw value is 768 bytes before the settings file
    // escapes it.
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QSettings settings;
    for (const char* key : {"Mass Tables/ElementComposition", "Mass/Plot Properties/Spectrum", "Host/Window State",
                            "Recent/Files", "Peers/Layout"})
        settings.setValue(QLatin1String(key), everyByte.repeated(3));
    // sync forces the write now, so status() reports a failure here rather than later.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        ADD_FAILURE() << "cannot seed the settings file " << settings.fileName().toStdString();
}

struct SettingsWriteFault::Parts {
    QString folder;
    std::unique_ptr<SmallTmpfs> disk;
    std::unique_ptr<ks::test::FileSizeLimit> limit;
    // ReadOnlyFile, while armed: the file's mode before, and whether the
    // process acts as nobody.
    int mode = -1;
    bool actingAsNobody = false;
};

namespace {

// 4096 bytes is both the file-size limit and the free space a full disk keeps; 65534 serves as
// both user and group id of nobody.
constexpr uint64_t kFaultBytes = 4096;
constexpr uid_t kNobody = 65534;
constexpr uint64_t kFaultDiskBytes = 64 * 1024;
const char* const kFiller = "filler";

}  // namespace

SettingsWriteFault::SettingsWriteFault(Kind kind) : m_kind(kind), m_parts(std::make_unique<Parts>())
{
    // Read at construction, so useCaseSettings must already have set the paths.
    m_parts->folder = QFileInfo(QSettings().fileName()).absolutePath();
    // The tmpfs is mounted at once, so that seeding later writes onto it.
    if (kind == FullDisk)
        m_parts->disk = std::make_unique<SmallTmpfs>(QFile::encodeName(m_parts->folder).toStdString(), kFaultDiskBytes);
}

SettingsWriteFault::~SettingsWriteFault()
{
    lift();
}

bool SettingsWriteFault::available() const
{
    // Only FullDisk can be unavailable; the other kinds have no disk.
    return !m_parts->disk || m_parts->disk->mounted();
}

std::string SettingsWriteFault::whyNot() const
{
    return m_parts->disk ? m_parts->disk->whyNot() : std::string();
}

void SettingsWriteFault::arm()
{
    if (m_kind == FileSizeLimit) {
        m_parts->limit = std::make_unique<ks::test::FileSizeLimit>(kFaultBytes);
    } else if (m_kind == ReadOnlyFile) {
        const QByteArray file = QFile::encodeName(QSettings().fileName());
        const QByteArray folder = QFile::encodeName(m_parts->folder);
        struct stat st;
        // A missing file is made empty, and 0644 is assumed as the mode to restore.
        if (::stat(file.constData(), &st) != 0) {
            writeFile(file.toStdString(), std::string());
            st.st_mode = 0644;
        }
        // A mode of zero or more marks the ReadOnlyFile fault armed for lift.
        m_parts->mode = int(st.st_mode & 07777);
        if (::geteuid() == 0) {
            // Nobody reaches the folder, owns it and the file, as a user
            // owns their own settings.
            ::chmod(tempDir().c_str(), 0711);
            bool owned = ::chown(folder.constData(), kNobody, kNobody) == 0 &&
                         ::chown(file.constData(), kNobody, kNobody) == 0;
            // The group goes first: once the effective user is nobody, setegid would be refused.
            owned = owned && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
            if (!owned)
                ADD_FAILURE() << "cannot act as nobody on " << file.constData();
            m_parts->actingAsNobody = owned;
        }
        // As nobody this works because nobody now owns the file.
        if (::chmod(file.constData(), 0444) != 0)
            ADD_FAILURE() << "cannot make " << file.constData() << " read-only";
    } else if (available()) {
        m_parts->disk->fill(kFiller, kFaultBytes);
    }
}

void SettingsWriteFault::lift()
{
    // Resetting the limit restores the previous file-size limit and SIGXFSZ action.
    m_parts->limit.reset();
    if (m_parts->disk && m_parts->disk->mounted())
        QFile::remove(m_parts->folder + QLatin1Char('/') + QLatin1String(kFiller));
    if (m_parts->mode >= 0) {
        const QByteArray file = QFile::encodeName(QSettings().fileName());
        if (m_parts->actingAsNobody) {
            // Root comes back first, since nobody may not set the group back to 0.
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                ADD_FAILURE() << "cannot act as root again";
            m_parts->actingAsNobody = false;
        }
        ::chmod(file.constData(), mode_t(m_parts->mode));
        m_parts->mode = -1;
    }
}

void SettingsWriteFault::during(const std::function<void()>& f)
{
    arm();
    f();
    lift();
}

QString SettingsWriteFault::reason() const
{
    // Each kind maps to the errno its writes meet: EFBIG, ENOSPC, or EACCES for ReadOnlyFile.
    return QString::fromLocal8Bit(std::strerror(m_kind == FileSizeLimit ? EFBIG
                                                : m_kind == FullDisk    ? ENOSPC
                                                                        : EACCES));
}

std::string SettingsWriteFault::name(Kind kind)
{
    return kind == FileSizeLimit ? "FileSizeLimit" : kind == FullDisk ? "FullDisk" : "ReadOnlyFile";
}

::testing::internal::ParamGenerator<SettingsWriteFault::Kind> settingsFaults()
{
    return ::testing::Values(SettingsWriteFault::FileSizeLimit, SettingsWriteFault::FullDisk,
                             SettingsWriteFault::ReadOnlyFile);
}

std::string settingsFaultName(const ::testing::TestParamInfo<SettingsWriteFault::Kind>& info)
{
    return SettingsWriteFault::name(info.param);
}

}  // namespace ks::test
