/* Whether the Windows under which it runs reports a guard page as one: it touches a guard
 * page and exits 0 when the exception is STATUS_GUARD_PAGE_VIOLATION, as on Windows, and 3
 * with the code it got otherwise. Wine tells a page fault from other faults by the trap number
 * the kernel puts in the signal's context; an emulator that leaves it out turns every fault
 * Wine must resolve (a guard page as a stack grows, a page committed on first touch) into an
 * illegal instruction, and then no program of any size runs. */
#include <windows.h>
#include <stdio.h>

static LONG CALLBACK report(EXCEPTION_POINTERS *info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    printf("exception %08lx\n", (unsigned long)code);
    fflush(stdout);
    ExitProcess(code == STATUS_GUARD_PAGE_VIOLATION ? 0 : 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

int main(void)
{
    AddVectoredExceptionHandler(1, report);
    volatile char *page = VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE,
                                       PAGE_READWRITE | PAGE_GUARD);
    if (!page)
        return 2;
    return page[0];
}
