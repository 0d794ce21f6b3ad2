/* A masked AVX2 load whose masked-out lanes lie on an inaccessible page, as Qt's AVX2 drawing
   reads the last pixels of a row: a processor does not fault on those lanes, and prints 42.
   Built for Windows (i686-w64-mingw32-gcc-posix -O1 -o maskload.exe maskload.c) and run with
   QEMU_CPU=max tools/windows/wine32.sh run maskload.exe, qemu's emulation faults instead; built
   for Linux (gcc -O1 maskload.c) it runs on this machine's processor. */
#include <immintrin.h>
#include <stdio.h>
#ifdef _WIN32
#include <windows.h>
static char *two_pages(void) {
    char *p = VirtualAlloc(NULL, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(p + 4096, 4096, PAGE_NOACCESS, &old);
    return p;
}
#else
#include <sys/mman.h>
static char *two_pages(void) {
    char *p = mmap(NULL, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mprotect(p + 4096, 4096, PROT_NONE);
    return p;
}
#endif
__attribute__((target("avx2"))) static int load(const int *at) {
    const __m256i mask = _mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0);
    __m256i v = _mm256_maskload_epi32(at, mask);
    return _mm256_extract_epi32(v, 3);
}
int main(void) {
    char *p = two_pages();
    int *last4 = (int *)(p + 4096 - 16);
    last4[3] = 42;
    printf("masked load across the page end: %d\n", load(last4));
    return 0;
}
