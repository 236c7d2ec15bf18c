// The known disagreements: what the equivalence suite and the edit sessions
// find that comes from faults being mended elsewhere, one line each. Each
// check stays and the case is reported as known; a line goes once the fault
// it names is mended, so the suite fails again should the fault come back.
#include "EquivalenceSupport.h"

namespace equivalence {

const std::vector<KnownDisagreement>& knownDisagreements()
{
    static const std::vector<KnownDisagreement> known = {
        // the design (its path under the sample content, whole), the comparison (whole, as reported), the fault
    };
    return known;
}

} // namespace equivalence
