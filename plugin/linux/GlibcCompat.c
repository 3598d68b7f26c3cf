/* Linked into the self-contained Linux modules only. The static libstdc++ of Debian 12 seeds
   std::random_device from arc4random, which glibc has only since 2.36; this definition takes its
   place inside the module (the export list keeps it private), so the module runs on glibc 2.35
   systems too. Same contract: four bytes from the kernel's random source. */
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>
#include <time.h>

uint32_t arc4random (void)
{
    uint32_t value = 0;
    unsigned char* bytes = (unsigned char*) &value;
    size_t filled = 0;
    while (filled < sizeof (value))
    {
        const ssize_t got = getrandom (bytes + filled, sizeof (value) - filled, 0);
        if (got > 0)
            filled += (size_t) got;
        else if (got < 0 && errno != EINTR)
            break;
    }
    if (filled < sizeof (value))
    {
        /* No getrandom (kernels before 3.17): the clock still varies the seed. */
        struct timespec now;
        clock_gettime (CLOCK_MONOTONIC, &now);
        value ^= (uint32_t) now.tv_nsec * 2654435761u ^ (uint32_t) now.tv_sec;
    }
    return value;
}
