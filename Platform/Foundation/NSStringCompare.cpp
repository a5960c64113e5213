#include "NSStringCompare.h"

#include "NSLocale.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

const icu::Collator* currentCollator()
{
    return collatorFor(NSLocale::currentCollationLocale().localeIdentifier());
}

}  // namespace

NSComparisonResult localizedCompare(std::string_view a, std::string_view b)
{
    if (const icu::Collator* collator = currentCollator()) {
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

namespace {

// The collation key of the text, with a UTF-16 buffer kept by the caller across texts.
std::string sortKeyWith(const icu::Collator& collator, std::string_view text, std::vector<UChar>& utf16)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    utf16.resize(text.size() + 1);
    // Bad UTF-8 becomes U+FFFD, as compareUTF8 reads it.
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    std::string key(text.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t needed = collator.getSortKey(utf16.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                                             static_cast<int32_t>(key.size()));
        if (needed <= 0) break;
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed));
            return key;
        }
        key.assign(static_cast<std::size_t>(needed), '\0');
    }
    return std::string(text);
}

}  // namespace

std::string localizedSortKey(std::string_view text)
{
    return std::move(localizedSortKeys({text}).front());
}

std::vector<std::string> localizedSortKeys(const std::vector<std::string_view>& texts)
{
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    const icu::Collator* collator = currentCollator();
    std::vector<UChar> utf16;
    // Without ICU's collation data the order is that of the bytes, as localizedCompare's.
    for (std::string_view text : texts) keys.push_back(collator ? sortKeyWith(*collator, text, utf16) : std::string(text));
    return keys;
}

std::u16string localizedSearchKey(std::string_view text)
{
    return std::move(localizedSearchKeys({text}).front());
}

std::vector<std::u16string> localizedSearchKeys(const std::vector<std::string_view>& texts)
{
    std::vector<std::u16string> keys;
    keys.reserve(texts.size());
    const auto* collator = dynamic_cast<const icu::RuleBasedCollator*>(currentCollator());
    std::unique_ptr<icu::CollationElementIterator> elements;
    if (collator) elements.reset(collator->createCollationElementIterator(icu::UnicodeString()));
    for (std::string_view text : texts) {
        // Bad UTF-8 reads as U+FFFD, as the collation reads it elsewhere.
        icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        std::u16string key;
        UErrorCode status = U_ZERO_ERROR;
        if (elements) elements->setText(utf16, status);
        if (elements && U_SUCCESS(status)) {
            for (int32_t element = elements->next(status); element != icu::CollationElementIterator::NULLORDER && U_SUCCESS(status);
                 element = elements->next(status)) {
                auto primary = icu::CollationElementIterator::primaryOrder(element);
                if (primary != 0) key.push_back(static_cast<char16_t>(primary));
            }
        }
        if (!elements || U_FAILURE(status)) {
            // Without collation data: the text folded to one case.
            utf16.foldCase();
            key.assign(reinterpret_cast<const char16_t*>(utf16.getBuffer()), static_cast<std::size_t>(utf16.length()));
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

bool localizedSearchKeyContains(const std::u16string& key, const std::u16string& part)
{
    return part.empty() || key.find(part) != std::u16string::npos;
}

bool localizedStandardContains(std::string_view text, std::string_view part)
{
    auto keys = localizedSearchKeys({text, part});
    return localizedSearchKeyContains(keys[0], keys[1]);
}
