/*
 * Tests output files that take their final names together at the end of a successful run, and the
 * PNG and OPL log writers that go through them. An OutputSet is used in a fixed order: inputs are
 * declared, outputs are opened and written, ready() tells whether the run may go on, and finish()
 * either puts the results in place or drops them. The tests use real links, FIFOs, devices and
 * permissions, and many compare the folder's listing afterwards, so that a forgotten temporary
 * fails them too.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TempDirectory.hpp"

#include "cli/OutputFile.hpp"
#include "common/OplLog.hpp"
#include "common/Png.hpp"

namespace fs = std::filesystem;

namespace {

// A view, not a copy: the text must outlive the write it is passed to.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}   // namespace

using OutputSetTest = TempDirectoryTest;
using PngTest = TempDirectoryTest;

namespace {

// What stands at a path without following it: a link, a FIFO, a file or nothing.
std::string kindOf(const fs::path& path) {
    // symlink_status reports the link itself, so a dangling link is still "link". Existence is
    // asked last: a folder ends up as "other", and "none" means that no entry has the name.
    const fs::file_status status = fs::symlink_status(path);
    return fs::is_symlink(status)          ? "link"
           : fs::is_fifo(status)           ? "fifo"
           : fs::is_regular_file(status)   ? "file"
           : fs::is_character_file(status) ? "device"
           : fs::exists(status)            ? "other"
                                           : "none";
}

// Numeric ids need no entry in the user database. They serve both as the child's identity and as
// the owner of files prepared for it.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// Runs `body` in a child process as an ordinary user (nobody, when the tests run as root, who may
// write anything) and returns what it said.
std::string asOrdinaryUser(const std::function<std::string()>& body) {
    // The child works on a copy of the parent's memory, so nothing it assigns or any expectation
    // it fails would be seen here. The pipe carries its answer back as text.
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string said = "cannot become nobody";
        // The order matters: once setuid has given up root, the process may no longer drop its
        // groups or change its gid. When the tests do not run as root, the first condition holds
        // and the body runs as the current user.
        if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0)) {
            said = body();
        }
        (void)!::write(channel[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[256];
    // read returns 0 once no write end is open, which is why the parent closes its own copy first.
    // Reading comes before waitpid, so a child with more text than the pipe holds is not left
    // blocked while the parent waits for it.
    for (ssize_t got = 0; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// What a run with one output at `name` says: "" when it took its name, else the failure.
std::string writeOnce(const std::string& name, std::string_view text) {
    // Goes through the whole life of a set with one output. The result of write() is not looked
    // at, as a failure is expected to come out of problem() or finish().
    cli::OutputSet outputs;
    outputs.open(name).write(bytes(text));
    if (!outputs.ready()) return outputs.problem();
    const std::vector<std::string> failures = outputs.finish(true);
    return failures.empty() ? "" : failures.front();
}

// The mode is printed in decimal: 0600 becomes "384 ", followed by uid:gid. The mask 07777 keeps
// the set-id and sticky bits and drops the file type.
std::string modeAndOwner(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "none";
    return std::to_string(status.st_mode & 07777) + " " + std::to_string(status.st_uid) + ":" +
           std::to_string(status.st_gid);
}

}   // namespace

TEST_F(OutputSetTest, OutputsTakeTheirNamesOnlyWhenTheRunSucceeds) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the set looks at it.
    std::ofstream(path("old")) << "old";
    // The failing run goes first: it must leave the folder as it found it, and the succeeding run
    // then starts from the same state.
    for (const bool succeeded : {false, true}) {
        cli::OutputSet outputs;
        ASSERT_TRUE(outputs.makeDirectory(path("made/deeper")));
        EXPECT_TRUE(outputs.open(path("old")).write(bytes("new")));
        EXPECT_TRUE(outputs.open(path("made/deeper/new")).write(bytes("new")));
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(read("old"), "old");   // the old file stays whole while the new one is written
        // A run reported as failed is no failure of finish(): dropping the outputs gives an empty
        // list as well.
        EXPECT_EQ(outputs.finish(succeeded), std::vector<std::string>{});
        if (succeeded) {
            EXPECT_EQ(read("old"), "new");
            EXPECT_EQ(read("made/deeper/new"), "new");
            // The listing holds top-level names, so `made` stands for the whole tree below it.
            EXPECT_EQ(files(), (std::vector<std::string>{"made", "old"}));
        } else {
            EXPECT_EQ(read("old"), "old");   // nothing changed, no temporary and no folder left
            EXPECT_EQ(files(), std::vector<std::string>{"old"});
        }
    }
}

TEST_F(OutputSetTest, EachKindOfPathIsWrittenWhereItPoints) {
    std::ofstream(path("target")) << "old";
    fs::create_symlink("target", dir / "link");
    fs::create_symlink("absent", dir / "dangling");
    fs::create_symlink("/dev/null", dir / "null");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // The FIFO's reader, as a user's pipeline would be.
    std::FILE* reader = ::popen(("cat '" + path("fifo") + "' > '" + path("from-fifo") + "'").c_str(), "w");
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char* name;
        const char* through;   // what is left standing at the name
        // True where the bytes end up in a regular file, also through a link; false for the device
        // and the FIFO.
        bool seekable;
    };
    const Case cases[] = {{"new", "file", true},
                          {"link", "link", true},
                          {"dangling", "link", true},
                          {"null", "link", false},
                          {"fifo", "fifo", false}};
    {
        // The set has a block of its own so that its descriptors are closed before pclose waits:
        // cat ends only when the last writer of the FIFO is gone.
        cli::OutputSet outputs;
        for (const Case& c : cases) {
            cli::OutputFile& file = outputs.open(path(c.name));
            // Each output gets its own name as content, so bytes that went to the wrong place are
            // noticed below.
            EXPECT_TRUE(file.write(bytes(c.name))) << c.name << ": " << file.error();
            EXPECT_EQ(file.seekable(), c.seekable) << c.name;
        }
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    ::pclose(reader);
    for (const Case& c : cases) EXPECT_EQ(kindOf(dir / c.name), c.through) << c.name;
    {
        // A character device takes any number of outputs.
        cli::OutputSet outputs;
        for (const char* name : {"/dev/null", "null", "/dev/null"}) {
            // `null` is the link in the test folder, the other name is absolute. The std::string
            // makes this a comparison of text, not of pointers.
            EXPECT_TRUE(outputs.open(name == std::string("null") ? path(name) : name).write(bytes(name)));
        }
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    EXPECT_EQ(read("new"), "new");
    EXPECT_EQ(read("target"), "link");   // the link's target, written through a temporary beside it
    // A dangling link is no error: the file it names is created and the link stays.
    EXPECT_EQ(read("absent"), "dangling");
    // pclose has waited for cat, so the copy is complete by now.
    EXPECT_EQ(read("from-fifo"), "fifo");
    // Run as root, a rename onto the device's name could have replaced it with a regular file.
    EXPECT_EQ(kindOf("/dev/null"), "device");
    EXPECT_EQ(files(),
              (std::vector<std::string>{"absent", "dangling", "fifo", "from-fifo", "link", "new", "null", "target"}));
}

TEST_F(OutputSetTest, ProblemsAreToldBeforeAnyWorkWithTheirStatus) {
    std::ofstream(path("input")) << "module";
    std::ofstream(path("out")) << "old";
    fs::create_directory(dir / "sub");
    fs::create_symlink("out", dir / "other-name");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("loop-b", dir / "loop-a");
    struct Case {
        std::vector<std::string> outputs;
        // 1 where the path cannot be written, 2 where the names clash with each other or with an
        // input.
        int status;
        std::string problem;
    };
    // Identity is judged by where a name leads, not by its spelling. `new` does not exist yet, so
    // `new` and `sub/../new` have no existing file to compare and must match by folder and last
    // name. In the last case the newline and the byte 01 come back as visible escapes, which keeps
    // the message on one line.
    const Case cases[] = {
        {{"missing/out"}, 1, "cannot write " + path("missing/out") + ": No such file or directory"},
        {{"sub"}, 1, "is a directory"},
        {{""}, 1, "not a file name"},
        {{"input"}, 2, "is also an input"},
        {{"out", "./out"}, 2, "are the same file"},
        {{"out", "other-name"}, 2, "are the same file"},
        {{"new", "sub/../new"}, 2, "are the same file"},
        {{"loop-a"}, 1, "cannot write " + path("loop-a") + ": Too many levels of symbolic links"},
        {{"two\nlines/\x01"}, 1, "cannot write " + path("two\\nlines/\\x01") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        cli::OutputSet outputs;
        outputs.addInput(path("input"));
        // An empty name is passed bare, since joined to the folder it would no longer be empty.
        for (const std::string& name : c.outputs) outputs.open(name.empty() ? name : path(name));
        EXPECT_FALSE(outputs.ready()) << c.outputs.back();
        EXPECT_EQ(outputs.problemStatus(), c.status) << c.outputs.back();
        EXPECT_NE(outputs.problem().find(c.problem), std::string::npos) << outputs.problem();
    }
    // None of these sets was finished. Destroying them must leave no temporary and no change, even
    // for `out`, which was opened without trouble before its partner clashed with it.
    EXPECT_EQ(read("out"), "old");
    EXPECT_EQ(files(), (std::vector<std::string>{"input", "loop-a", "loop-b", "other-name", "out", "sub"}));
    EXPECT_EQ(kindOf(dir / "loop-a"), "link");
}

TEST_F(OutputSetTest, TheNamesAreTakenAllOrNone) {
    // What becomes of the last output's final name, or of its folder, while the run goes on.
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::string failure;
        std::vector<std::string> left;
    };
    // Each change spoils only the second output, after it was opened. A file cannot be renamed
    // onto a folder, and a folder that was moved must not receive the file under its new name.
    const Case cases[] = {
        {"a folder made at its name",
         [&] { fs::create_directory(dir / "sub/last"); },
         "cannot write " + path("sub/last") + ": Is a directory",
         {"first", "sub"}},
        {"its folder moved away",
         [&] { fs::rename(dir / "sub", dir / "moved"); },
         "cannot write " + path("sub/last") + ": its folder was moved or removed during the run",
         {"first", "moved"}},
        {"its folder removed",
         [&] { fs::remove_all(dir / "sub"); },
         "cannot write " + path("sub/last") + ": its folder was moved or removed during the run",
         {"first"}},
    };
    for (const Case& c : cases) {
        // The cases move or remove `sub`, so each starts from a freshly built folder.
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        std::ofstream(path("first")) << "keep";
        {
            cli::OutputSet outputs;
            outputs.open(path("first")).write(bytes("new"));
            outputs.open(path("sub/last")).write(bytes("new"));
            ASSERT_TRUE(outputs.ready()) << outputs.problem();
            // Both outputs are written and ready() has said yes, so finish() is the first call
            // that can notice the change.
            c.meanwhile();
            // Just the output that failed is reported; `first` gets no message of its own although
            // it is not replaced either.
            EXPECT_EQ(outputs.finish(true), std::vector<std::string>{c.failure}) << c.what;
        }
        EXPECT_EQ(read("first"), "keep") << c.what;
        EXPECT_EQ(files(), c.left) << c.what;
        // No temporary is left behind, wherever its folder went.
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            EXPECT_FALSE(entry.is_regular_file() && entry.path().filename() != "first")
                << c.what << ": " << entry.path();
        }
    }
}

TEST_F(OutputSetTest, AReplacedFileKeepsItsModeAndOwner) {
    std::ofstream(path("private")) << "old";
    std::ofstream(path("shared")) << "old";
    ::chmod(path("private").c_str(), 0600);
    ::chmod(path("shared").c_str(), 0664);
    // Only root may give a file away, so the check of a foreign owner runs only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path("private").c_str(), nobody, nogroup), 0);
    }
    const std::string privateBefore = modeAndOwner(path("private"));
    const std::string sharedBefore = modeAndOwner(path("shared"));
    // Under this mask a file created anew would get 0644 at most, so `shared` shows whether its
    // 0664 is really carried over. The mask belongs to the whole process and is put back
    // afterwards.
    const mode_t mask = ::umask(022);
    for (const char* name : {"private", "shared", "new"}) EXPECT_EQ(writeOnce(path(name), name), "") << name;
    ::umask(mask);
    EXPECT_EQ(read("private"), "private");
    EXPECT_EQ(modeAndOwner(path("private")), privateBefore);   // as root: still nobody's, still private
    EXPECT_EQ(modeAndOwner(path("shared")), sharedBefore);
    // 0644 is 420 in decimal, so the first four characters are "420 ". A new file has no mode to
    // inherit and follows the umask: 0666 without 022.
    EXPECT_EQ(modeAndOwner(path("new")).substr(0, 4), std::to_string(0644) + " ");
}

TEST_F(OutputSetTest, AFileTheUserCouldNotWriteIsRefusedAndKept) {
    // In a folder the user may write: their own read-only file, and (in a sticky folder, as /tmp
    // is; only root can set this up) a file another user owns, writable by all but not theirs to
    // replace. A new file there is no problem.
    const bool root = ::geteuid() == 0;
    fs::permissions(dir, fs::perms(0755));   // whatever the umask: the ordinary user may pass
    fs::create_directory(dir / "own");
    fs::create_directory(dir / "sticky");
    ::chmod(path("sticky").c_str(), 01777);
    // Its folder is writable, so a rename onto this file would succeed. The refusal has to come
    // from the mode of the file itself.
    std::ofstream(path("own/read-only")) << "old";
    std::ofstream(path("sticky/theirs")) << "old";
    ::chmod(path("own/read-only").c_str(), 0444);
    ::chmod(path("sticky/theirs").c_str(), 0666);
    if (root) {
        ASSERT_EQ(::chown(path("own").c_str(), nobody, nogroup), 0);
        ASSERT_EQ(::chown(path("own/read-only").c_str(), nobody, nogroup), 0);
    }
    const std::string said = asOrdinaryUser([&] {
        // The three answers are joined by bars; a success is an empty string, and "-" marks the
        // case that needs root.
        return writeOnce(path("own/read-only"), "new") + "|" + (root ? writeOnce(path("sticky/theirs"), "new") : "-") +
               "|" + writeOnce(path("own/fresh"), "new");
    });
    // The two refusals differ: the read-only mode gives "Permission denied", the sticky folder
    // "Operation not permitted". Nothing follows the last bar because `fresh` was written.
    EXPECT_EQ(said, "cannot write " + path("own/read-only") + ": Permission denied|" +
                        (root ? "cannot write " + path("sticky/theirs") + ": Operation not permitted" : "-") + "|");
    EXPECT_EQ(read("own/read-only"), "old");
    EXPECT_EQ(read("sticky/theirs"), "old");
    EXPECT_EQ(read("own/fresh"), "new");
}

TEST_F(OutputSetTest, AFileOpenOnADescriptorIsWrittenThroughIt) {
    // Standard output appended to a log (">>all.log"), named /dev/stdout; a file deleted since.
    std::ofstream(path("all.log")) << "first\n";
    const int appending = ::open(path("all.log").c_str(), O_WRONLY | O_APPEND);
    // Opened for reading too, since after the unlink this descriptor is the test's only way to the
    // content.
    const int deleted = ::open(path("gone.txt").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(appending, 0);
    ASSERT_GE(deleted, 0);
    ::unlink(path("gone.txt").c_str());
    {
        cli::OutputSet outputs;
        // Replacing all.log by a new file would lose "first" and leave the descriptor on the old
        // one; the text has to be appended to the open file.
        outputs.open("/proc/self/fd/" + std::to_string(appending)).write(bytes("second\n"));
        outputs.open("/dev/fd/" + std::to_string(deleted)).write(bytes("kept"));
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    EXPECT_EQ(read("all.log"), "first\nsecond\n");
    char back[8] = {};
    // pread takes its own offset, so it does not matter where the writing left the descriptor. The
    // zeroed buffer ends the four bytes as a string.
    EXPECT_EQ(::pread(deleted, back, sizeof back, 0), 4);
    EXPECT_EQ(std::string(back), "kept");
    ::close(appending);
    ::close(deleted);
    EXPECT_EQ(files(), std::vector<std::string>{"all.log"});
}

TEST(Dac, SixBitComponentsScaleRoundedToEightBits) {
    struct Case {
        std::uint8_t six;
        std::uint8_t eight;
    };
    // The value is six x 255 / 63, rounded to nearest: 11 gives 44.52 and so 45, 48 gives 194.29
    // and so 194. Filling the low bits from the high ones would give 44 and 195 instead.
    for (const Case c :
         {Case{0, 0}, Case{1, 4}, Case{11, 45}, Case{32, 130}, Case{48, 194}, Case{62, 251}, Case{63, 255}}) {
        EXPECT_EQ(common::dacTo8Bit(c.six), c.eight) << int{c.six};
    }
}

TEST_F(PngTest, ScreenThroughTheDacDecodesToTheSamePixels) {
    platform::FrameBuffer screen;
    common::Dac dac = {};
    dac[1] = {63, 0, 0};
    dac[2] = {0, 32, 63};
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) screen.pixels[i] = static_cast<std::uint8_t>(i % 3);
    screen.pixels[64000] = 1;   // beyond the visible screen: not in the picture
    const std::vector<std::uint8_t> rgb = common::screenToRgb(screen, dac);
    ASSERT_EQ(rgb.size(), platform::visiblePixels * 3);
    {
        cli::OutputSet outputs;
        outputs.open(path("s.png")).write(common::encodePng(platform::screenWidth, platform::screenHeight, rgb));
        ASSERT_EQ(outputs.finish(true), std::vector<std::string>{});
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("s.png").c_str())) << image.message;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    // The format is set after the header is read, because that call fills in the file's own, and
    // before PNG_IMAGE_SIZE, which computes the buffer from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(decoded, rgb);
    // The first three pixels have the values 0, 1 and 2: black, full red, and {0, 32, 63} scaled
    // to {0, 130, 255}.
    EXPECT_EQ((std::vector<std::uint8_t>(decoded.begin(), decoded.begin() + 9)),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 130, 255}));
}

TEST_F(PngTest, OplLogLinesCarryDecimalRetracesAndHexBytes) {
    {
        cli::OutputSet outputs;
        // The log writes into a file owned by the set, so it is declared after the set and
        // destroyed before it.
        common::OplLog log(outputs.open(path("log")));
        log.onRegisterWrite({0, 0, 0x01, 0x20});
        // The second number, 7, does not show up in the line. The retrace is unpadded decimal, the
        // register and value are two upper-case hex digits.
        log.onRegisterWrite({12345, 7, 0xB8, 0x0A});
        ASSERT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    EXPECT_EQ(read("log"), "0 01 20\n12345 B8 0A\n");
}
