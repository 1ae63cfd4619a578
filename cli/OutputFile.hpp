// Where a program's outputs go and how they appear there, the same for every program:
// - a regular file, or a name that does not exist yet, is written under a temporary name beside
//   it and renamed over it only when the whole run has succeeded; a replaced file keeps its mode
//   (and, for root, its owner and group), and one the user may not write is refused;
// - a symbolic link is followed, and what it finally names is treated as above;
// - a file the program already holds open for writing (standard output redirected to it, named
//   as /dev/stdout or /proc/self/fd/N) is written through that descriptor, where it stands;
// - anything else that exists (a device, a FIFO, the terminal) is opened and written in place,
//   and so is "-", standard output;
// - two names for one file (but a character device, which takes any number), or an output that
//   is one of the inputs, are refused.
// The final names are taken all or none. A failed run, and every signal whose default would end
// the program, remove every temporary (wherever its folder has gone) and every folder the run
// made; a signal the program was started with ignored stays ignored.
// Depends on nothing but the C++ and POSIX libraries, so that the build tools can use it too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// What a path names, as far as telling two paths apart goes: an existing file by its device and
// inode, a new one by the absolute path it will take.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
    bool characterDevice = false;   // may be named by several outputs

    bool operator==(const FileIdentity& other) const {
        return exists == other.exists &&
               (exists ? device == other.device && inode == other.inode : resolved == other.resolved);
    }
};

// The identity of `path` ("-" is standard output); nothing if it cannot be told.
std::optional<FileIdentity> identityOf(const std::string& path);

// A path as a message shows it on one line: control characters and backslashes escaped (\n,
// \t, \\, \xHH).
std::string printablePath(std::string_view path);

// Where temporary files that are no output go: $TMPDIR, or /tmp.
std::string temporaryDirectory();
// A temporary file without a name there, gone once closed; null and errno if it cannot be made.
std::FILE* unnamedTemporaryFile();

// A folder that holds temporaries, kept open so that they are found wherever it is moved.
struct OutputFolder {
    std::string path;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// A descriptor the program was started with, open for writing on a regular file.
struct HeldDescriptor {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

class OutputSet;

class OutputFile {
public:
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool ok() const { return error_.empty(); }
    // As the user named it.
    const std::string& path() const { return path_; }
    // For messages: the path, escaped to one line, or "standard output" for "-".
    std::string name() const { return path_ == "-" ? "standard output" : printablePath(path_); }
    // Why it failed: the system's reason, or the writer's own.
    const std::string& error() const { return error_; }
    // Whether writes may go back (a regular file, a block device). Pipes, FIFOs, terminals,
    // character devices and standard output only take bytes in order.
    bool seekable() const { return seekable_; }

    bool write(std::span<const std::uint8_t> bytes);
    // Rewrites bytes from `offset` on a seekable output; later writes carry on at the end.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Marks the output failed for a reason of the writer's own (the data does not fit its format).
    void fail(std::string reason);
    // Says the output is written whole: it is flushed and closed now, to take its name with the
    // others at the end. False (and error()) if that or an earlier write failed.
    bool complete();

private:
    friend class OutputSet;
    enum class Kind { replace, inPlace };
    OutputFile(std::string path, FileIdentity identity) : path_(std::move(path)), identity_(std::move(identity)) {}
    void open(OutputSet& set);
    void openInPlace(int descriptor);
    // Opens the temporary again if it was closed.
    bool reopen();
    void failWith(int errorNumber);
    // Whether the final name can still be taken: its folder where it was, no folder at the name,
    // the user still allowed to write it, the temporary still there.
    bool stillWritable();
    // Takes the final name, keeping what stood there under another name until put back or dropped.
    bool rename();
    void putBack();
    void dropBackup();
    void discard();

    std::string path_;
    FileIdentity identity_;
    Kind kind_ = Kind::replace;
    std::string target_;               // what a temporary is renamed to, the links followed
    OutputFolder* folder_ = nullptr;   // where the temporary is, held open so it is found wherever it goes
    std::string temporary_;            // its name in the folder, while one exists
    std::string backup_;               // what stood at the final name, while the names are taken
    mode_t finalMode_ = 0;
    std::optional<std::pair<uid_t, gid_t>> owner_;   // of the file replaced
    std::FILE* file_ = nullptr;
    bool seekable_ = false;
    std::uint64_t size_ = 0;   // bytes written in order so far
    std::string error_;
};

// Every output of one run. Outputs are opened before the run starts and take their final names
// together at the end, only if the run and every output succeeded.
class OutputSet {
public:
    OutputSet();
    ~OutputSet();   // discards whatever was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // A file the run reads: no output may be the same file.
    void addInput(const std::string& path);
    // Opens an output at once, so that one that cannot be written is known before any work is
    // done. Once anything has failed, further outputs are not opened; see ready().
    OutputFile& open(const std::string& path);
    // Makes the folder and any missing parents; those made are removed again if the run fails.
    bool makeDirectory(const std::string& path);
    // Refuses the run for what its arguments ask of the outputs (a length a pipe cannot take).
    void refuse(std::string problem) { refuse(std::move(problem), true); }

    // Whether every output so far is open; else problem() says what went wrong, in one line.
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // The exit status for the problem: 2 for outputs the arguments got wrong (the same file twice,
    // an input, a refusal), 1 for outputs that the system refused.
    int problemStatus() const { return badArguments_ ? 2 : 1; }
    // Whether standard output is one of the outputs, and so no place for messages.
    bool writesStandardOutput() const;

    // Ends the run: with `succeeded` and every output whole, each takes its final name;
    // otherwise none does and the folders the run made are removed. Returns one line per
    // output that failed ("cannot write PATH: reason").
    std::vector<std::string> finish(bool succeeded);

private:
    friend class OutputFile;
    void refuse(std::string problem, bool badArguments);
    // The folder at `path`, opened once for all the outputs in it; null and errno if it cannot be.
    OutputFolder* folder(const std::string& path);
    // A descriptor the program already holds open for writing on the file at `path`, or -1.
    int heldDescriptorOf(const std::string& path) const;

    std::vector<FileIdentity> inputs_;
    std::vector<HeldDescriptor> held_;
    std::vector<std::unique_ptr<OutputFolder>> folders_;
    std::vector<std::unique_ptr<OutputFile>> outputs_;
    std::vector<std::string> madeDirectories_;
    std::string problem_;
    bool badArguments_ = false;
    bool finished_ = false;
};

// Reports a failed write to standard output (the messages a program prints) once, as
// "PROGRAM: standard output: reason"; returns whether everything reached it.
bool flushStandardOutput(const char* program);

}   // namespace cli
