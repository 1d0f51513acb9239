// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/data/DataTestSupport.h"

#include <random>

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

TTempDir::TTempDir()
{
    // A random name, so that test programs running side by side stay apart;
    // create_directory reports a name that is taken, and we draw again.
    std::random_device random;
    // An empty path_ means no directory has been made yet. The error_code overload returns false
    // instead of throwing, so a taken name and any other failure alike lead to another draw, and
    // only after 100 of them does the test fail.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("quarnel-data-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            path_ = candidate;
    }
    if (path_.empty())
        ADD_FAILURE() << "cannot create a scratch directory in " << std::filesystem::temp_directory_path();
}

#ifdef _WIN32

TLockHolder::TLockHolder(const std::filesystem::path& path, THold hold)
{
    SetInUseWaitForTests(0);
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = 0;
    // A return value equal to the buffer size means the path was cut off, so the buffer doubles
    // (260, 520, ...) until the path fits with room to spare.
    while ((length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size())
        self.resize(self.size() * 2);
    self.resize(length);
    const std::filesystem::path holder = std::filesystem::path(self).parent_path() / L"file_holder.exe";

    // Two pipes: the child reports on its standard output whether it holds
    // the file, and lets go when its standard input is closed.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readyRead = nullptr, readyWrite = nullptr, releaseRead = nullptr, releaseWrite = nullptr;
    if (!CreatePipe(&readyRead, &readyWrite, &inheritable, 0) ||
        !CreatePipe(&releaseRead, &releaseWrite, &inheritable, 0)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return;
    }
    // The child must not inherit the parent's two ends. With its own copy of releaseWrite, it
    // would never see its input close, and Release would wait forever.
    SetHandleInformation(readyRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(releaseWrite, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = releaseRead;
    startup.hStdOutput = readyWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const wchar_t* how = hold == THold::Shared ? L"shared" : hold == THold::Scanner ? L"scanner" : L"exclusive";
    std::wstring command = L"\"" + holder.wstring() + L"\" " + how + L" \"" + path.wstring() + L"\"";
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    // Read before the CloseHandle calls below, which may overwrite the last error.
    const DWORD error = GetLastError();
    // Once the parent's copies of the child's ends are closed, a child that dies without reporting
    // breaks the pipe, and the ReadFile below returns instead of hanging.
    CloseHandle(readyWrite);
    CloseHandle(releaseRead);
    if (!started) {
        ADD_FAILURE() << "cannot start " << holder << ": error " << error;
        CloseHandle(readyRead);
        CloseHandle(releaseWrite);
        return;
    }
    CloseHandle(child.hThread);
    process_ = child.hProcess;
    release_ = releaseWrite;

    char held = '0';
    DWORD n = 0;
    // Blocks until the child has reported, so the hold is already in place when the constructor
    // returns with locked_ true.
    locked_ = ReadFile(readyRead, &held, 1, &n, nullptr) && n == 1 && held == '1';
    CloseHandle(readyRead);
}

// The pipe is closed before the wait, since that is what lets the child end. Clearing both handles
// lets a second call pass without closing them again.
void TLockHolder::Release()
{
    SetInUseWaitForTests(-1);
    if (release_)
        CloseHandle(release_);
    release_ = nullptr;
    if (process_) {
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
    process_ = nullptr;
}

#else

TLockHolder::TLockHolder(const std::filesystem::path& path, THold hold)
{
    SetInUseWaitForTests(0);
    const int operation = hold == THold::Shared ? LOCK_SH : LOCK_EX;
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // The read below sees end of file only when every copy of the write end is closed, the
        // child's own included.
        close(release[1]);
        int fd = open(path.c_str(), O_RDONLY);
        // A Scanner only keeps the file open and takes no lock. LOCK_NB turns a conflicting lock
        // into a '0' at once, where waiting would leave the parent stuck in its read.
        char ok = (fd >= 0 && (hold == THold::Scanner || flock(fd, operation | LOCK_NB) == 0)) ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        char ignored;
        (void)!read(release[0], &ignored, 1);  // returns when the parent closes its end
        // Ending the process closes fd and so drops the lock. _exit skips the exit handlers and
        // buffered output copied from the test program by fork.
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char ok = '0';
    locked_ = read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
}

void TLockHolder::Release()
{
    SetInUseWaitForTests(-1);
    if (releaseFd_ >= 0)
        close(releaseFd_);
    releaseFd_ = -1;
    // Waiting reaps the child and ensures that its lock is gone on return; after a failed fork
    // pid_ is -1 and there is nothing to wait for.
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

#endif

}  // namespace testsupport
