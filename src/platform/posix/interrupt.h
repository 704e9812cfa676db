// Between the console and the interrupt handler on this host: Ctrl-C held
// back while the console updates what it holds, and let through while the
// tool waits on standard output.
#ifndef DURVEK_PLATFORM_POSIX_INTERRUPT_H
#define DURVEK_PLATFORM_POSIX_INTERRUPT_H

namespace durvek {

// Holds Ctrl-C back: while it is held, an interrupt waits, and the handler
// runs when it is let through again. The console holds it over each write,
// so that the handler never finds the count of held text out of date.
void HoldInterrupt();
void LetInterruptThrough();

// With Ctrl-C held: waits until standard output can take more text, Ctrl-C
// let through while it waits, so that a stalled pipe or a stopped terminal
// cannot keep an interrupt from ending the run.
void WaitUntilOutputTakesText();

}  // namespace durvek

#endif
