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
        {"", "session, canvas and render",
         "a text whose page is resized with its objects (Dimensions, Resize Objects) is drawn by the canvas "
         "otherwise than the render"},
        {"", "session, the tool's render",
         "a text whose page is resized with its objects (Dimensions, Resize Objects) is drawn by the canvas "
         "otherwise than the render"},
        {"Calendars/", "copy everything and paste, drawn",
         "the emptied calendar opened as the paste's target draws no month grid, which is no site to copy"},
    };
    return known;
}

} // namespace equivalence
