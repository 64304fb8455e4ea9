#include "xbase/mapped_read.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace xb::io {

namespace {

thread_local sigjmp_buf* t_guard = nullptr;
struct sigaction g_previous;

void onBusError(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* jump = t_guard) {
        t_guard = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not a guarded read: what would have happened without us.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if ((g_previous.sa_flags & SA_SIGINFO) == 0 && g_previous.sa_handler != SIG_DFL
        && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The fault comes again on return and ends the process with the default action.
    std::signal(SIGBUS, SIG_DFL);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa { };
        sa.sa_sigaction = onBusError;
        sigemptyset(&sa.sa_mask);
        // Not blocked while the handler runs, so that leaving it by siglongjmp (which keeps
        // the signal mask as it is, without a system call) leaves SIGBUS unblocked.
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &sa, &g_previous);
    });
}

} // namespace

bool compareMapped(const void* src, const void* other, std::size_t n, int* result)
{
    installHandler();
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0)
        return false;
    t_guard = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const int r = std::memcmp(src, other, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    *result = r;
    return true;
}

bool storeMapped(void* dst, const void* src, std::size_t n)
{
    // The same guarded copy: a store into an unbacked page raises SIGBUS as a load does.
    return copyMapped(dst, src, n);
}

bool copyMapped(void* dst, const void* src, std::size_t n)
{
    installHandler();
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0)
        return false;
    t_guard = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(dst, src, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

} // namespace xb::io
