// The C++ runtime pieces that the small programs take from here rather than
// from the static standard library. They are built without exceptions (see
// cmake/small_build.cmake); the library's versions of these functions throw, and
// linking them would bring in the whole exception machinery: its unwinder
// support, its thread-safe emergency pool (and with it the POSIX thread
// library), the exception classes with their strings, and the name demangler of
// the terminate handler. Linked into those programs only, never into a library,
// so that the test programs keep the library's throwing versions.

#include <windows.h>

#include <cstddef>
#include <new>

namespace {

// Ends the process at once: out of memory, or a size that no container can hold.
// Nothing is allocated on the way out.
[[noreturn]] void EndProcess(const char* reason)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD length = 0;
        while (reason[length] != '\0') {
            ++length;
        }
        DWORD written = 0;
        WriteFile(error, "installer: ", 11, &written, nullptr);
        WriteFile(error, reason, length, &written, nullptr);
        WriteFile(error, "\n", 1, &written, nullptr);
    }
    ExitProcess(ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace

void* operator new(std::size_t size)
{
    void* memory = HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
    if (memory == nullptr) {
        EndProcess("out of memory");
    }
    return memory;
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* memory) noexcept
{
    if (memory != nullptr) {
        HeapFree(GetProcessHeap(), 0, memory);
    }
}

void operator delete[](void* memory) noexcept { ::operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { ::operator delete(memory); }

// The library's throw points, as declared in <bits/functexcept.h>.
namespace std {

[[noreturn]] void __throw_bad_alloc() { EndProcess("out of memory"); }
[[noreturn]] void __throw_bad_array_new_length() { EndProcess("array size too large"); }
[[noreturn]] void __throw_length_error(const char* what) { EndProcess(what); }
[[noreturn]] void __throw_logic_error(const char* what) { EndProcess(what); }
[[noreturn]] void __throw_out_of_range(const char* what) { EndProcess(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { EndProcess(what); }

}  // namespace std
