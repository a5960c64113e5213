#include "NSStringCompare.h"

#include "NSLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Collators are made once per locale and thread; ICU's compare is the only thing done with them.
const icu::Collator* collatorFor(const std::string& localeIdentifier)
{
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> collators;
    auto it = collators.find(localeIdentifier);
    if (it == collators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(localeIdentifier.c_str()), status));
        if (U_FAILURE(status)) made.reset();
        it = collators.emplace(localeIdentifier, std::move(made)).first;
    }
    return it->second.get();
}

}  // namespace

NSComparisonResult localizedCompare(std::string_view a, std::string_view b)
{
    if (const icu::Collator* collator = collatorFor(NSLocale::currentCollationLocale().localeIdentifier())) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                        status);
        if (U_SUCCESS(status)) return static_cast<NSComparisonResult>(result);
    }
    // Without ICU's collation data the order is that of the bytes: still a total order.
    int c = a.compare(b);
    return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}
