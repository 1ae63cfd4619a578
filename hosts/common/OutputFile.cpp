#include "common/OutputFile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace common {

namespace {

constexpr int mostLinksFollowed = 40;   // as the kernel allows before ELOOP
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler must remove: the temporaries that exist and the folders this run made,
// in the order made. Changed only with the signals blocked, so a handler never sees it halfway.
struct Leftovers {
    std::vector<char*> temporaries;
    std::vector<char*> directories;
};
Leftovers leftovers;

class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : cleanupSignals) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void removeLeftovers(int signal) {
    for (char* path : leftovers.temporaries) ::unlink(path);
    for (auto it = leftovers.directories.rbegin(); it != leftovers.directories.rend(); ++it) ::rmdir(*it);
    // Then die of the signal as if it had not been caught, so the caller sees the usual status.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void prepareProcess() {
    static const bool prepared = [] {
        // A closed standard stream must not lend its number to an output, which would then get
        // the messages meant for it: hold it with a descriptor that refuses writes.
        for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (::fcntl(standard, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDONLY);
        }
        // A closed pipe is then a write error with a reason, reported like any other.
        ::signal(SIGPIPE, SIG_IGN);
        for (int signal : cleanupSignals) {
            struct sigaction action {};
            action.sa_handler = removeLeftovers;
            sigemptyset(&action.sa_mask);
            for (int other : cleanupSignals) sigaddset(&action.sa_mask, other);
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)prepared;
}

void forget(std::vector<char*>& list, const std::string& path) {
    SignalsHeld held;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (path == *it) {
            std::free(*it);
            list.erase(it);
            return;
        }
    }
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at the end of the path to what they finally name, which need not exist.
std::string followLinks(std::string path) {
    for (int step = 0; step < mostLinksFollowed; ++step) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    return path;
}

// mkstemp makes the file readable by its owner alone; give it what a plain create would.
void applyUmask(int descriptor) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (path == "-" ? ::fstat(STDOUT_FILENO, &status) == 0 : ::stat(path.c_str(), &status) == 0) {
        return FileIdentity{true, status.st_dev, status.st_ino, {}};
    }
    if (path == "-" || errno != ENOENT) return std::nullopt;
    const std::string target = followLinks(path);
    char directory[PATH_MAX];
    if (::realpath(directoryOf(target).c_str(), directory) == nullptr) return std::nullopt;
    return FileIdentity{false, 0, 0, std::string(directory) + "/" + nameOf(target)};
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::failWith(int errorNumber) {
    if (error_.empty()) error_ = std::strerror(errorNumber);
}

void OutputFile::fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
}

void OutputFile::open() {
    if (path_.empty() || path_.back() == '/') return fail("not a file name");
    int descriptor = -1;
    struct stat status {};
    if (path_ == "-") {
        kind_ = Kind::inPlace;
        descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    } else if (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return fail("is a directory");
        kind_ = Kind::inPlace;
        seekable_ = S_ISBLK(status.st_mode);
        descriptor = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        target_ = followLinks(path_);
        std::string pattern = directoryOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
        {
            SignalsHeld held;   // the temporary is known to the handler from the moment it exists
            descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (descriptor >= 0) {
                temporary_ = pattern;
                leftovers.temporaries.push_back(::strdup(pattern.c_str()));
            }
        }
        if (descriptor < 0) return failWith(errno);
        applyUmask(descriptor);
        seekable_ = true;
        // A run may have thousands of outputs (a screenshot a frame): the temporary is opened
        // again when written, and closed once complete.
        ::close(descriptor);
        return;
    }
    if (descriptor < 0) return failWith(errno);
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        failWith(errno);
        ::close(descriptor);
    }
}

bool OutputFile::reopen() {
    if (file_ != nullptr) return true;
    if (temporary_.empty()) {
        fail("written after it was complete");
        return false;
    }
    file_ = std::fopen(temporary_.c_str(), "r+be");
    if (file_ == nullptr || ::fseeko(file_, static_cast<off_t>(size_), SEEK_SET) != 0) failWith(errno);
    return ok();
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!ok() || !reopen()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failWith(errno);
    size_ += bytes.size();
    return ok();
}

bool OutputFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!ok() || !reopen()) return false;
    if (!seekable_) {
        fail("cannot go back to rewrite");
        return false;
    }
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        ::fseeko(file_, static_cast<off_t>(size_), SEEK_SET) != 0) {
        failWith(errno);
    }
    return ok();
}

bool OutputFile::complete() {
    if (file_ == nullptr) return ok();
    if (std::fflush(file_) != 0) failWith(errno);
    if (std::fclose(file_) != 0) failWith(errno);
    file_ = nullptr;
    return ok();
}

bool OutputFile::rename() {
    if (temporary_.empty()) return ok();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        failWith(errno);
        return false;
    }
    forget(leftovers.temporaries, temporary_);
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    forget(leftovers.temporaries, temporary_);
    temporary_.clear();
}

OutputSet::OutputSet() { prepareProcess(); }

OutputSet::~OutputSet() {
    if (!finished_) finish(false);
}

void OutputSet::refuse(std::string problem, bool badArguments) {
    if (!problem_.empty()) return;
    problem_ = std::move(problem);
    badArguments_ = badArguments;
}

void OutputSet::addInput(const std::string& path) {
    if (std::optional<FileIdentity> identity = identityOf(path); identity && identity->exists) inputs_.push_back(*identity);
}

OutputFile& OutputSet::open(const std::string& path) {
    std::optional<FileIdentity> identity = ready() ? identityOf(path) : std::nullopt;
    auto& file = outputs_.emplace_back(new OutputFile(path, identity.value_or(FileIdentity{})));
    if (!ready()) {
        file->fail("not opened");
        return *file;
    }
    if (identity) {
        for (const FileIdentity& input : inputs_) {
            if (input == *identity) {
                file->fail("is an input");
                refuse("output " + file->name() + " is also an input of the run", true);
                return *file;
            }
        }
        for (std::size_t i = 0; i + 1 < outputs_.size(); ++i) {
            if (outputs_[i]->identity_ == *identity) {
                file->fail("named twice");
                refuse("outputs " + outputs_[i]->name() + " and " + file->name() + " are the same file", true);
                return *file;
            }
        }
    }
    file->open();
    if (!file->ok()) refuse("cannot write " + file->name() + ": " + file->error(), false);
    return *file;
}

bool OutputSet::makeDirectory(const std::string& path) {
    if (!ready()) return false;
    std::filesystem::path made;
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        made /= part;
        if (part.empty()) continue;
        struct stat status {};
        if (::stat(made.c_str(), &status) == 0) continue;
        SignalsHeld held;   // a folder is known to the handler from the moment it exists
        if (::mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) {
            refuse("cannot make " + path + ": " + std::strerror(errno), false);
            return false;
        }
        madeDirectories_.push_back(made.string());
        leftovers.directories.push_back(::strdup(made.c_str()));
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        refuse("cannot make " + path + ": " + std::strerror(ENOTDIR), false);
        return false;
    }
    return true;
}

bool OutputSet::writesStandardOutput() const {
    const std::optional<FileIdentity> standardOutput = identityOf("-");
    if (!standardOutput) return false;
    for (const auto& output : outputs_) {
        if (output->identity_ == *standardOutput) return true;
    }
    return false;
}

std::vector<std::string> OutputSet::finish(bool succeeded) {
    finished_ = true;
    // Closing is where a full disk shows; only when every output is whole does any take its name.
    bool whole = ready();
    for (const auto& output : outputs_) whole = output->complete() && whole;
    {
        SignalsHeld held;   // all the names change, or (with a signal waiting) none
        for (const auto& output : outputs_) {
            if (succeeded && whole) output->rename();
            output->discard();
        }
        if (!(succeeded && whole)) {
            for (auto it = madeDirectories_.rbegin(); it != madeDirectories_.rend(); ++it) ::rmdir(it->c_str());
        }
        for (const std::string& directory : madeDirectories_) forget(leftovers.directories, directory);
        madeDirectories_.clear();
    }
    std::vector<std::string> failures;
    if (!ready()) return failures;   // already reported when it happened
    for (const auto& output : outputs_) {
        if (!output->ok()) failures.push_back("cannot write " + output->name() + ": " + output->error());
    }
    return failures;
}

bool flushStandardOutput(const char* program) {
    ::signal(SIGPIPE, SIG_IGN);
    const bool failedBefore = std::ferror(stdout) != 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return true;
    // A write that failed earlier has left no reason behind.
    const std::string reason = failedBefore ? std::string("a write failed") : std::strerror(errno);
    std::fprintf(stderr, "%s: standard output: %s\n", program, reason.c_str());
    return false;
}

}  // namespace common
