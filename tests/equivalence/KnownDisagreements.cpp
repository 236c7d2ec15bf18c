// The known disagreements: what the equivalence suite and the edit sessions
// find that comes from faults being mended elsewhere, one line each. Each
// check stays and the case is reported as known; a line goes once the fault
// it names is mended, so the suite fails again should the fault come back.
#include "EquivalenceSupport.h"

namespace equivalence {

const std::vector<KnownDisagreement>& knownDisagreements()
{
    static const std::vector<KnownDisagreement> known = {
        // design (a part of its path; "" for all), the comparison, the fault
        {"", "copy everything and paste", "a copy of several objects pastes only the first of them"},
        {"", "session, paste", "a copy of several objects pastes only the first of them"},
        {"", "session, canvas and render",
         "a text that reaches its page's edge (typed, sized, pasted, or after a page size change) is drawn by the "
         "canvas otherwise than in print: lines cut or missing"},
        {"", "session, typed text within its page",
         "a change that grows a text (typing, a size, a font, a paste) does not keep its box within the page"},
        {"", "session, the tool's render",
         "the tool lays out and draws texts otherwise than the window (edited, regrown, rotated texts)"},
        {"", "print US Letter Borderless Landscape, Single Fold",
         "single fold on landscape paper shrinks the portrait layout into the middle of the sheet"},
        {"", "print A4 Borderless Landscape, Single Fold",
         "single fold on landscape paper shrinks the portrait layout into the middle of the sheet"},
    };
    return known;
}

} // namespace equivalence
