// A module that carries its own C++ runtime (cmake/FenmoLinuxModules.cmake) also carries the
// runtime's emergency pool, from which it throws exceptions when memory runs out: allocated when
// the module is loaded, and left for the process's exit, as a program's own runtime does. Hosts
// load and unload a module many times (every scan; an LV2 host once per instance), so the module
// frees its pool as it is unloaded. Nothing in the module throws after that.

namespace __gnu_cxx
{
void __freeres() noexcept;
}

namespace
{
__attribute__ ((destructor)) void releaseRuntimePool() { __gnu_cxx::__freeres(); }
} // namespace
