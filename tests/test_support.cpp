// Helpers shared by the tests.
#include "test_support.hpp"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "diagnostics/repair.hpp"
#include "kestrum/json_reader.hpp"

namespace kestrum::testing {

namespace {

// Returns the sentinel text of `setting`.
std::string sentinel(Setting setting)
{
    // The key makes every sentinel different, for example "~logLevel", so a value that landed in
    // the wrong field shows up too.
    std::string text = "~";
    text += settingKey(setting);
    return text;
}

// Keeps the member events the reader reports.
class EventLog final : public Observer {
public:
    // The event is copied, so the log can be compared after decoding has ended.
    void member(const MemberEvent& event) override { events.push_back(event); }

    std::vector<MemberEvent> events;
};

// Checks that `a` and `b` hold the same settings; `what` names `b`.
void expectSameRecord(const Config& a, const Config& b, std::string_view what)
{
    EXPECT_EQ(a.WebserverSecure, b.WebserverSecure) << what << " differs";
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        // The boolean was compared above, and textSetting is used for the text settings alone.
        if (isBoolean(setting)) continue;
        // Texts are compared as they are and printed only when they differ.
        const std::string& text = textSetting(a, setting);
        const std::string& other = textSetting(b, setting);
        if (text != other) {
            ADD_FAILURE() << settingKey(setting) << ": " << what << " differs: " << printable(text) << " against "
                          << printable(other);
        }
    }
}

}  // namespace

// Checks a finished reading, given as result and config, against what diagnose makes of the same
// document. The caller must pass the secure value that config was filled with, or an untouched
// boolean would look like a difference.
void expectDiagnosisAgrees(std::string_view document, const ReadResult& result, const Config& config, bool secure)
{
    // This second reading is done for its member events; its result is dropped because the
    // caller's own is the one compared.
    Config reread;
    fillSentinels(reread, secure);
    EventLog read;
    (void)decodeConfig(document, reread, &read);
    Config diagnosed;
    fillSentinels(diagnosed, secure);
    EventLog told;
    const Diagnosis diagnosis = diagnose(document, diagnosed, &told);
    EXPECT_EQ(int(diagnosis.verdict.code), int(result.code)) << "diagnose's verdict differs";
    EXPECT_EQ(diagnosis.verdict.offset, result.offset) << "diagnose's verdict differs";
    EXPECT_EQ(diagnosis.verdict.message, result.message) << "diagnose's verdict differs";
    expectSameRecord(config, diagnosed, "the record that diagnose decodes");
    // The loop below indexes both logs with the same number, so unequal lengths have to end the
    // check here.
    ASSERT_EQ(told.events.size(), read.events.size()) << "diagnose tells other members";
    for (std::size_t i = 0; i < read.events.size(); ++i) {
        EXPECT_EQ(told.events[i].keyOffset, read.events[i].keyOffset);
        EXPECT_EQ(told.events[i].valueOffset, read.events[i].valueOffset);
        EXPECT_EQ(told.events[i].stored, read.events[i].stored);
    }
    const auto stops = std::count_if(diagnosis.diagnostics.begin(), diagnosis.diagnostics.end(),
                                     [](const Diagnostic& d) { return d.readerStop; });
    // A failed reading must be marked by exactly one diagnostic, and a successful one by none,
    // whatever other diagnostics there are.
    EXPECT_EQ(stops, result.ok() ? 0 : 1) << "the verdict's fault is not one diagnostic";
    std::size_t previous = 0;
    for (const Diagnostic& d : diagnosis.diagnostics) {
        SCOPED_TRACE(std::string(d.rule) + ": " + d.message);
        // Two diagnostics may begin at the same offset, but none may begin before its predecessor.
        EXPECT_GE(d.begin.offset, previous) << "not in document order";
        previous = d.begin.offset;
        EXPECT_LE(d.begin.offset, d.end.offset);
        EXPECT_LE(d.end.offset, document.size());
        // Lines and columns are worked out again from the offset, so a position whose parts
        // disagree is caught.
        const Position begin = positionOf(document, d.begin.offset);
        EXPECT_EQ(d.begin.line, begin.line);
        EXPECT_EQ(d.begin.column, begin.column);
        const Position end = positionOf(document, d.end.offset);
        EXPECT_EQ(d.end.line, end.line);
        EXPECT_EQ(d.end.column, end.column);
        EXPECT_NE(findRule(d.rule), nullptr) << "a rule that the table does not hold";
        EXPECT_FALSE(d.message.empty());
    }
    // Two separate routes must meet: applying the fixes marked safe one by one has to give the
    // same bytes as the repair tool.
    const std::string repaired = tool::repairDocument(document, false).document;
    if (applyFixes(document, diagnosis.diagnostics, FixSafety::safe) != repaired) {
        ADD_FAILURE() << "the safe fixes do not make the repair's document: "
                      << printable(applyFixes(document, diagnosis.diagnostics, FixSafety::safe).substr(0, 200))
                      << " against " << printable(repaired.substr(0, 200));
    }
}

std::string applyFixes(std::string_view document, const std::vector<Diagnostic>& diagnostics, FixSafety safety)
{
    std::vector<Fix> fixes;
    for (const Diagnostic& d : diagnostics) {
        for (const Fix& fix : d.fixes) {
            // Fixes are taken by exact match, so asking for one kind of safety does not bring in
            // fixes of another.
            if (fix.safety == safety) fixes.push_back(fix);
        }
    }
    // An insertion goes before a replacement at the same offset.
    std::stable_sort(fixes.begin(), fixes.end(), [](const Fix& a, const Fix& b) {
        // A length of 0 marks an insertion. With an insertion and a two-byte replacement both at
        // offset 4, the reverse order would move at to 6 and the insertion would count as an
        // overlap. The stable sort keeps several insertions at one offset in the order of their
        // diagnostics.
        return a.offset < b.offset || (a.offset == b.offset && a.length == 0 && b.length != 0);
    });
    std::string out;
    // Offset of the first document byte not yet copied or replaced. For "[1,]" and a fix that
    // deletes one byte at offset 2, the loop copies "[1" and sets this to 3, and the rest adds
    // "]".
    std::size_t at = 0;
    for (const Fix& fix : fixes) {
        EXPECT_GE(fix.offset, at) << "fixes overlap";
        EXPECT_LE(fix.offset + fix.length, document.size()) << "a fix beyond the document";
        // A failed expectation does not stop the function, so the bad fix is skipped. Otherwise
        // the unsigned subtraction below could wrap around, or at could end up past the document,
        // where substr throws.
        if (fix.offset < at || fix.offset + fix.length > document.size()) continue;
        out.append(document.substr(at, fix.offset - at));
        out += fix.replacement;
        at = fix.offset + fix.length;
    }
    out.append(document.substr(at));
    return out;
}

void fillSentinels(Config& config, bool secure)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (!isBoolean(setting)) textSetting(config, setting) = sentinel(setting);
    }
    // A boolean has no spare value to serve as a sentinel, so the caller picks the one that a
    // wrong write would change.
    config.WebserverSecure = secure;
}

// Checks every setting, not just the listed ones: a setting missing from changes must still hold
// its sentinel, or secure in the case of the boolean.
void expectRecord(const Config& config, const Changes& changes, bool secure)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        std::optional<std::string> changed;
        for (const auto& [which, value] : changes) {
            if (which == setting) changed = value;
        }
        if (isBoolean(setting)) {
            // Changes carry text, so the boolean is expected to be true for "true" and false for
            // other text.
            const bool expected = changed ? *changed == "true" : secure;
            EXPECT_EQ(config.WebserverSecure, expected) << settingKey(setting);
        } else {
            const std::string expected = changed ? *changed : sentinel(setting);
            // Long texts are made printable only when they differ.
            if (textSetting(config, setting) != expected) {
                // Different texts also differ in printable form, so this expectation fails
                // whenever it is reached and shows both.
                EXPECT_EQ(printable(textSetting(config, setting)), printable(expected)) << settingKey(setting);
            }
        }
    }
}

std::string printable(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would be negative and would be widened to more
        // than two hex digits.
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too, so one in the output can come only from an escape. The
        // bytes C3 A9 become "\xC3\xA9".
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            // Room for the backslash, the x, two digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

void expectScalarAgrees(std::string_view document, const ReadResult& result, const Config& config, bool secure)
{
    Config plain;
    // The scalar run must start from the same sentinels and boolean as the run under test, or
    // settings that the document leaves out would differ.
    fillSentinels(plain, secure);
    const ReadResult scalar = decodeConfigWith(ScanKernel::scalar, document, plain);
    EXPECT_EQ(int(result.code), int(scalar.code)) << "the scalar kernel differs";
    EXPECT_EQ(result.offset, scalar.offset) << "the scalar kernel differs";
    EXPECT_EQ(result.message, scalar.message) << "the scalar kernel differs";
    EXPECT_EQ(config.WebserverSecure, plain.WebserverSecure) << "the scalar kernel differs";
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = Setting(i);
        if (isBoolean(setting)) continue;
        // Texts are compared as they are and printed only when they differ.
        const std::string& text = textSetting(config, setting);
        const std::string& scalarText = textSetting(plain, setting);
        if (text != scalarText) {
            ADD_FAILURE() << settingKey(setting) << ": the scalar kernel differs: " << printable(text)
                          << " against " << printable(scalarText);
        }
    }
}

void expectKernelsAgree(std::string_view document)
{
    // Starts at 1, so kernel 0 gets no run of its own here; the kernels after it are compared with
    // the scalar one.
    for (std::size_t i = 1; i < kScanKernelCount; ++i) {
        const auto kernel = ScanKernel(i);
        // A kernel reported as unsupported is skipped silently, so how much this check covers
        // depends on the machine.
        if (!kernelSupported(kernel)) continue;
        SCOPED_TRACE(std::string(kernelName(kernel)));
        Config config;
        fillSentinels(config, false);
        const ReadResult result = decodeConfigWith(kernel, document, config);
        expectScalarAgrees(document, result, config, false);
    }
}

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

namespace {

// Starts `program` as runProgram describes, with standard output on
// `terminal` when that is a descriptor, else on a file in `scratch`, and the
// standard descriptors in `closed` closed.
ProgramRun start(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                 const std::filesystem::path& scratch, int terminal, const std::vector<int>& closed = {})
{
    const std::filesystem::path outPath = scratch / "stdout";
    const std::filesystem::path errPath = scratch / "stderr";
    // execve wants pointers to non-const characters but does not write through them. The arrays
    // borrow the strings of the caller, and they are built before the fork so that the child need
    // not allocate memory.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // This list is the program's whole environment; nothing is inherited from the test process.
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // A program that reads standard input meets end of file at once instead of waiting. The
        // output files are opened before chdir, so a relative scratch path still refers to the
        // test's directory, whereas a relative program path is looked up from cwd.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = terminal >= 0 ? terminal : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        // The program gets the standard descriptors, not the copies above them.
        for (const int fd : {in, out, err}) {
            // A number up to 2 is already a standard descriptor, and closing it would take the
            // stream away from the program.
            if (fd > 2) ::close(fd);
        }
        // This has to follow the dup2 calls, which would otherwise open these descriptors again.
        for (const int fd : closed) ::close(fd);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    int wstatus = 0;
    // The status is set after a normal exit alone. A failed fork or a death by signal leaves the
    // initial value of ProgramRun, while 127 can mean that the setup or execve failed in the
    // child.
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    const auto isClosed = [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };
    // Output sent to a terminal is not in the file; runProgramOnTerminal collects it afterwards.
    if (terminal < 0 && !isClosed(1)) run.out = slurp(outPath);
    if (!isClosed(2)) run.err = slurp(errPath);
    return run;
}

}  // namespace

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                      const std::filesystem::path& scratch)
{
    return start(program, args, environment, cwd, scratch, -1);
}

ProgramRun runProgramWithClosed(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                                const std::filesystem::path& scratch, const std::vector<int>& closed)
{
    return start(program, args, environment, cwd, scratch, -1, closed);
}

ProgramRun runProgramOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                                const std::filesystem::path& scratch)
{
    int master = -1;
    int slave = -1;
    // Without a terminal the program is not started, and the caller gets a default ProgramRun.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    // The terminal buffers what the program writes while it runs; a report
    // is far smaller than the buffer.
    ProgramRun run = start(program, args, environment, cwd, scratch, slave);
    ::close(slave);
    // The parent's copy of the slave is closed first because an open one would leave the last read
    // waiting for more. Once no slave is open, Linux makes that read fail and the loop ends. By
    // default the terminal turns each newline into a carriage return and a newline, so the
    // collected text differs from what the program wrote.
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) run.out.append(buffer, std::size_t(n));
    ::close(master);
    return run;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrum-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors are dropped because a destructor must not throw. Access is given back to the top
    // directory alone, so a test that locks a directory further down has to unlock it itself.
    std::error_code ignored;
    // Directories a test made unreadable must be opened up again to go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, std::string_view bytes) const
{
    // The argument must be relative, since joining an absolute path would discard path_ and write
    // outside the temporary directory.
    const std::filesystem::path full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    // An existing file is replaced, and binary mode keeps the bytes exactly as given.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full;
}

namespace {

std::optional<std::string> readVariable(const char* name)
{
    const char* value = std::getenv(name);
    // Keeps an unset variable apart from an empty one and copies the value, as a later setenv may
    // invalidate the pointer.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setVariable(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace

// The old values are saved by the initialisers, before the body changes anything. Environment and
// working directory belong to the whole process, so other threads see the change as well, and
// nested jails must end in reverse order.
EnvironmentJail::EnvironmentJail(std::optional<std::string> home, std::optional<std::string> localAppData,
                                 const std::filesystem::path& workingDirectory)
    : savedHome_(readVariable("HOME")),
      savedLocalAppData_(readVariable("LOCALAPPDATA")),
      savedWorkingDirectory_(std::filesystem::current_path())
{
    setVariable("HOME", home);
    setVariable("LOCALAPPDATA", localAppData);
    std::filesystem::current_path(workingDirectory);
}

EnvironmentJail::~EnvironmentJail()
{
    // A variable that was unset before is removed again rather than left empty.
    setVariable("HOME", savedHome_);
    setVariable("LOCALAPPDATA", savedLocalAppData_);
    std::error_code ignored;
    std::filesystem::current_path(savedWorkingDirectory_, ignored);
}

}  // namespace kestrum::testing
