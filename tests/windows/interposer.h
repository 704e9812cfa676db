// A function of a system DLL replaced for this process, as an interposer
// does it: at its slot in the program's import table, for as long as the
// object lives. Every call the program makes to it, the tool's host layer
// included, reaches the replacement, which may call the system's own. For
// the answers no system gives by itself (a write that reports more than it
// was asked, a directory search that fails half-way).
#ifndef DURVEK_TESTS_WINDOWS_INTERPOSER_H
#define DURVEK_TESTS_WINDOWS_INTERPOSER_H

#include <windows.h>

#include <stdexcept>

namespace durvek::testing {

template <typename Function>
class Interposed {
 public:
  // slot: the import slot, &__imp_NAME.
  Interposed(void** slot, Function* replacement) : slot_(slot) {
    original_ = reinterpret_cast<Function*>(*slot_);
    Set(reinterpret_cast<void*>(replacement));
  }
  ~Interposed() { Set(reinterpret_cast<void*>(original_)); }
  Interposed(const Interposed&) = delete;
  Interposed& operator=(const Interposed&) = delete;

  Function* original() const { return original_; }

 private:
  void Set(void* target) {
    DWORD old = 0;
    if (!VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old))
      throw std::runtime_error("cannot change the import table");
    *slot_ = target;
    VirtualProtect(slot_, sizeof *slot_, old, &old);
  }

  void** slot_;
  Function* original_;
};

}  // namespace durvek::testing

#endif
