#pragma once

#include "SampleSpec.h"

// The designs of the Layouts catalogue and the formats of the Blanks catalogue.
QList<SampleDesign> sampleDesigns();
QList<SampleDesign> sampleBlanks();
