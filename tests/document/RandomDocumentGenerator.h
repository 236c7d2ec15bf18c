#pragma once

#include "document/QMRFFile.h"

#include <QString>

#include <cstdint>
#include <random>

// Random design documents from a seed, for round-trip tests, the round-trip
// soak run and the fuzzers' seed corpora. The same seed always gives the same
// document (the in-memory id aside).
//
// Two forms:
// - `carried`: only values the file format carries, so writing and reading
//   back must give the very same document: any panel and site count, every
//   site kind, any character XML 1.0 allows in texts and names, extreme but
//   finite numbers, payloads held as bytes or as odd texts.
// - `any`: also what a save settles rather than carries (NaN and infinities,
//   empty optional texts, line breaks at the ends of texts, characters no XML
//   document can hold, stored counts that disagree with the lists, both
//   thumbnail forms at once). Writing, reading and writing again must then
//   give the bytes of the first write.
class RandomDocumentGenerator {
public:
    enum class Form { carried, any };

    struct Limits {
        int maxPanels = 6;
        int maxSitesPerPanel = 8;
        int maxPayloadBytes = 600;
        // One document in this many carries payloads and texts past the
        // writer's chunk and slice sizes (0: never).
        int largeOneIn = 0;
    };

    RandomDocumentGenerator(std::uint64_t seed, Form form, Limits limits);
    RandomDocumentGenerator(std::uint64_t seed, Form form) : RandomDocumentGenerator(seed, form, Limits{}) {}

    QMRFFile document();

    // The pieces, for tests of one part of the format.
    QMRFFile::GreetingCard::Panel::Site site();
    RichText richText();
    QString text(int maxLength);
    double real();
    qint64 integer();

private:
    using Panel = QMRFFile::GreetingCard::Panel;
    using Site = Panel::Site;

    bool chance(int percent);
    int below(int n);
    char32_t character();
    QString name();
    QString uuid();
    std::optional<QString> optionalText(int maxLength);
    std::optional<qint64> optionalInteger();
    Base64Text payload(int maxBytes);
    QMRFFile::Resource resource();
    Panel panel();

    std::mt19937_64 m_random;
    Form m_form;
    Limits m_limits;
    bool m_large = false;
};
