#include "cli/OutputFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace cli {

namespace {

constexpr int mostLinksFollowed = 40;   // as the kernel allows before ELOOP
constexpr int mostNameTries = 100;      // for a fresh temporary name

// The signals whose default action ends the process (SIGKILL aside, which cannot be caught, and
// SIGPIPE, which the program ignores so that a closed pipe is a write error like any other).
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// What a signal handler must remove: the temporaries that exist, each by its folder's descriptor,
// and the folders this run made, in the order made. Changed only with the signals blocked, so a
// handler never sees it halfway.
struct Temporary {
    int folder;
    char* name;
};
struct Leftovers {
    std::vector<Temporary> temporaries;
    std::vector<char*> directories;
};
Leftovers leftovers;
sigset_t handledSignals;   // those whose handler removes the leftovers

class SignalsHeld {
public:
    SignalsHeld() { sigprocmask(SIG_BLOCK, &handledSignals, &previous_); }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void removeLeftovers(int signal) {
    for (const Temporary& temporary : leftovers.temporaries) ::unlinkat(temporary.folder, temporary.name, 0);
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
        std::vector<int> signals(std::begin(endingSignals), std::end(endingSignals));
        for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
        // Only where the default stands: a signal ignored by whoever started the program (nohup,
        // a script's background job) stays ignored, and a handler already there (a sanitizer's)
        // is left to do its work.
        sigemptyset(&handledSignals);
        for (int signal : signals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
                (current.sa_flags & SA_SIGINFO) == 0) {
                sigaddset(&handledSignals, signal);
            }
        }
        for (int signal : signals) {
            if (sigismember(&handledSignals, signal) != 1) continue;
            struct sigaction action {};
            action.sa_handler = removeLeftovers;
            action.sa_mask = handledSignals;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)prepared;
}

void forgetTemporary(const OutputFolder& folder, const std::string& name) {
    SignalsHeld held;
    for (auto it = leftovers.temporaries.begin(); it != leftovers.temporaries.end(); ++it) {
        if (it->folder == folder.descriptor && name == it->name) {
            std::free(it->name);
            leftovers.temporaries.erase(it);
            return;
        }
    }
}

void forgetDirectory(const std::string& path) {
    SignalsHeld held;
    for (auto it = leftovers.directories.begin(); it != leftovers.directories.end(); ++it) {
        if (path == *it) {
            std::free(*it);
            leftovers.directories.erase(it);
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

// Follows symbolic links at the end of the path to what they finally name, which need not
// exist; nothing (and errno) for a loop or a link that cannot be read.
std::optional<std::string> followLinks(std::string path) {
    for (int step = 0; step < mostLinksFollowed; ++step) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name in the folder that nothing has, for `name`'s temporary or backup: ".NAME.XXXXXX".
std::string freshName(const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string fresh = "." + name + ".";
    for (int i = 0; i < 6; ++i) fresh += letters[random() % (sizeof letters - 1)];
    return fresh;
}

bool regularOrAbsent(int folder, const std::string& name, struct stat& status, bool& exists) {
    exists = ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    return exists || errno == ENOENT;
}

// Why the user may not put a new file at `name` in the folder, or 0: a folder stands there, the
// file there is one the user could not open for writing, or a sticky folder (/tmp) keeps it for
// its owner.
int replaceError(int folder, const std::string& name) {
    struct stat status {};
    bool exists = false;
    if (!regularOrAbsent(folder, name, status, exists)) return errno;
    if (!exists) return 0;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    struct stat folderStatus {};
    if (::fstat(folder, &folderStatus) != 0) return errno;
    const uid_t user = ::geteuid();
    if ((folderStatus.st_mode & S_ISVTX) != 0 && user != 0 && status.st_uid != user && folderStatus.st_uid != user) {
        return EPERM;
    }
    return 0;
}

}   // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (path == "-" ? ::fstat(STDOUT_FILENO, &status) == 0 : ::stat(path.c_str(), &status) == 0) {
        return FileIdentity{true, status.st_dev, status.st_ino, {}, S_ISCHR(status.st_mode)};
    }
    if (path == "-" || errno != ENOENT) return std::nullopt;
    const std::optional<std::string> target = followLinks(path);
    if (!target) return std::nullopt;
    char directory[PATH_MAX];
    if (::realpath(directoryOf(*target).c_str(), directory) == nullptr) return std::nullopt;
    return FileIdentity{false, 0, 0, std::string(directory) + "/" + nameOf(*target)};
}

std::string printablePath(std::string_view path) {
    std::string shown;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            constexpr char digits[] = "0123456789ABCDEF";
            shown += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string temporaryDirectory() {
    const char* variable = std::getenv("TMPDIR");
    return variable != nullptr && *variable != '\0' ? variable : "/tmp";
}

std::FILE* unnamedTemporaryFile() {
    prepareProcess();
    const std::string directory = temporaryDirectory();
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        // A file system without unnamed files: a named one, its name removed at once.
        std::string pattern = directory + "/.retrace.XXXXXX";
        SignalsHeld held;
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0) ::unlink(pattern.c_str());
    }
    if (descriptor < 0) return nullptr;
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::failWith(int errorNumber) {
    if (error_.empty()) error_ = std::strerror(errorNumber);
}

void OutputFile::fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
}

void OutputFile::openInPlace(int descriptor) {
    kind_ = Kind::inPlace;
    if (descriptor < 0) return failWith(errno);
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        failWith(errno);
        ::close(descriptor);
    }
}

void OutputFile::open(OutputSet& set) {
    if (path_.empty() || path_.back() == '/') return fail("not a file name");
    if (path_ == "-") return openInPlace(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (const int held = set.heldDescriptorOf(path_); held >= 0) {
        // Written through the descriptor, where it stands: appended to where it appends.
        return openInPlace(::fcntl(held, F_DUPFD_CLOEXEC, 0));
    }
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) return fail("is a directory");
        seekable_ = S_ISBLK(status.st_mode);
        return openInPlace(::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    }
    if (errno == ELOOP) return failWith(errno);

    const std::optional<std::string> target = followLinks(path_);
    if (!target) return failWith(errno);
    target_ = *target;
    folder_ = set.folder(directoryOf(target_));
    if (folder_ == nullptr) return failWith(errno);
    // Refused where the shell's redirection would refuse to write it; kept as it was.
    if (const int error = replaceError(folder_->descriptor, nameOf(target_)); error != 0) return failWith(error);
    if (::fstatat(folder_->descriptor, nameOf(target_).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        finalMode_ = status.st_mode & 01777;
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) owner_ = {status.st_uid, status.st_gid};
    } else {
        finalMode_ = 0666 & ~currentUmask();
    }
    {
        SignalsHeld held;   // the temporary is known to the handler from the moment it exists
        int descriptor = -1;
        for (int attempt = 0; attempt < mostNameTries && descriptor < 0; ++attempt) {
            // Private while it is written; it gets its final mode as it takes its name.
            temporary_ = freshName(nameOf(target_));
            descriptor =
                ::openat(folder_->descriptor, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno != EEXIST) break;
        }
        if (descriptor < 0) {
            temporary_.clear();
            return failWith(errno);
        }
        leftovers.temporaries.push_back({folder_->descriptor, ::strdup(temporary_.c_str())});
        // A run may have thousands of outputs (a screenshot a frame): the temporary is opened
        // again when written, and closed once complete.
        ::close(descriptor);
    }
    seekable_ = true;
}

bool OutputFile::reopen() {
    if (file_ != nullptr) return true;
    if (temporary_.empty()) {
        fail("written after it was complete");
        return false;
    }
    const int descriptor = ::openat(folder_->descriptor, temporary_.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
        failWith(errno);
        return false;
    }
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        failWith(errno);
        ::close(descriptor);
        return false;
    }
    if (::fseeko(file_, static_cast<off_t>(size_), SEEK_SET) != 0) failWith(errno);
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

bool OutputFile::stillWritable() {
    if (!ok()) return false;
    if (temporary_.empty()) return true;
    struct stat status {};
    if (::stat(directoryOf(target_).c_str(), &status) != 0 || status.st_dev != folder_->device ||
        status.st_ino != folder_->inode) {
        fail("its folder was moved or removed during the run");
        return false;
    }
    if (const int error = replaceError(folder_->descriptor, nameOf(target_)); error != 0) {
        failWith(error);
    } else if (::fstatat(folder_->descriptor, temporary_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        failWith(errno);
    }
    return ok();
}

bool OutputFile::rename() {
    if (temporary_.empty()) return ok();
    const int folder = folder_->descriptor;
    const std::string name = nameOf(target_);
    if (owner_) (void)::fchownat(folder, temporary_.c_str(), owner_->first, owner_->second, 0);
    ::fchmodat(folder, temporary_.c_str(), finalMode_, 0);
    struct stat status {};
    bool exists = false;
    if (!regularOrAbsent(folder, name, status, exists)) {
        failWith(errno);
        return false;
    }
    bool moved = false;   // the old file went to the backup name, rather than being linked there
    if (exists) {
        for (int attempt = 0; attempt < mostNameTries; ++attempt) {
            backup_ = freshName(name);
            if (::linkat(folder, name.c_str(), folder, backup_.c_str(), 0) == 0) break;
            if (errno == EEXIST) continue;
            // A file system without hard links, or a file the user may not link: moved aside.
            moved = ::renameat(folder, name.c_str(), folder, backup_.c_str()) == 0;
            if (!moved) {
                failWith(errno);
                backup_.clear();
                return false;
            }
            break;
        }
    }
    if (::renameat(folder, temporary_.c_str(), folder, name.c_str()) != 0) {
        failWith(errno);
        if (moved) {
            ::renameat(folder, backup_.c_str(), folder, name.c_str());
        } else if (!backup_.empty()) {
            ::unlinkat(folder, backup_.c_str(), 0);
        }
        backup_.clear();
        return false;
    }
    forgetTemporary(*folder_, temporary_);
    temporary_.clear();
    return true;
}

void OutputFile::putBack() {
    if (folder_ == nullptr) return;
    const std::string name = nameOf(target_);
    if (backup_.empty()) {
        ::unlinkat(folder_->descriptor, name.c_str(), 0);
    } else {
        ::renameat(folder_->descriptor, backup_.c_str(), folder_->descriptor, name.c_str());
    }
    backup_.clear();
}

void OutputFile::dropBackup() {
    if (!backup_.empty()) ::unlinkat(folder_->descriptor, backup_.c_str(), 0);
    backup_.clear();
}

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (temporary_.empty()) return;
    ::unlinkat(folder_->descriptor, temporary_.c_str(), 0);
    forgetTemporary(*folder_, temporary_);
    temporary_.clear();
}

OutputSet::OutputSet() {
    prepareProcess();
    // The descriptors the program was started with that write to a regular file: an output
    // naming one of those files is written through it.
    auto hold = [this](int descriptor) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        struct stat status {};
        if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return;
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            held_.push_back({descriptor, status.st_dev, status.st_ino});
        }
    };
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing)) {
            const int descriptor = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && descriptor != ::dirfd(listing)) hold(descriptor);
        }
        ::closedir(listing);
    } else {
        for (int descriptor = 0; descriptor < 256; ++descriptor) hold(descriptor);
    }
}

OutputSet::~OutputSet() {
    if (!finished_) finish(false);
    for (const auto& folder : folders_) ::close(folder->descriptor);
}

OutputFolder* OutputSet::folder(const std::string& path) {
    for (const auto& folder : folders_) {
        if (folder->path == path) return folder.get();
    }
    const int descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0) return nullptr;
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return nullptr;
    }
    folders_.push_back(std::make_unique<OutputFolder>(OutputFolder{path, descriptor, status.st_dev, status.st_ino}));
    return folders_.back().get();
}

int OutputSet::heldDescriptorOf(const std::string& path) const {
    struct stat status {};
    if (held_.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    for (const HeldDescriptor& held : held_) {
        if (held.device == status.st_dev && held.inode == status.st_ino) return held.descriptor;
    }
    return -1;
}

void OutputSet::refuse(std::string problem, bool badArguments) {
    if (!problem_.empty()) return;
    problem_ = std::move(problem);
    badArguments_ = badArguments;
}

void OutputSet::addInput(const std::string& path) {
    if (std::optional<FileIdentity> identity = identityOf(path); identity && identity->exists)
        inputs_.push_back(*identity);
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
        for (std::size_t i = 0; i + 1 < outputs_.size() && !identity->characterDevice; ++i) {
            if (outputs_[i]->identity_ == *identity) {
                file->fail("named twice");
                refuse("outputs " + outputs_[i]->name() + " and " + file->name() + " are the same file", true);
                return *file;
            }
        }
    }
    file->open(*this);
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
            refuse("cannot make " + printablePath(path) + ": " + std::strerror(errno), false);
            return false;
        }
        madeDirectories_.push_back(made.string());
        leftovers.directories.push_back(::strdup(made.c_str()));
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        refuse("cannot make " + printablePath(path) + ": " + std::strerror(ENOTDIR), false);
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
        // Every final name is checked before the first is taken; should one still fail to be
        // taken, those taken before it get back what stood there.
        bool commit = succeeded && whole;
        for (const auto& output : outputs_) commit = commit && output->stillWritable();
        std::size_t taken = 0;
        while (commit && taken < outputs_.size() && outputs_[taken]->rename()) ++taken;
        const bool allTaken = commit && taken == outputs_.size();
        for (std::size_t i = 0; i < taken; ++i) {
            if (allTaken) {
                outputs_[i]->dropBackup();
            } else {
                outputs_[i]->putBack();
            }
        }
        for (const auto& output : outputs_) output->discard();
        if (!allTaken) {
            for (auto it = madeDirectories_.rbegin(); it != madeDirectories_.rend(); ++it) ::rmdir(it->c_str());
        }
        for (const std::string& directory : madeDirectories_) forgetDirectory(directory);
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

}   // namespace cli
