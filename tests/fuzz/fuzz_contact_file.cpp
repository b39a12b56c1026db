// Arbitrary bytes as a contact file, through both ways of decoding it. A list that loads
// must survive a save: writing it and reading the result back gives the same nodes, the
// same columns and the same bytes again.
#include "contacts/contact_columns.h"
#include "contacts/contact_file.h"

#include <cstdint>
#include <cstdlib>

using namespace velmo;

namespace {

bool SameColumns(const ContactColumns &a, const ContactColumns &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.depth(i) != b.depth(i) || a.viewText(i) != b.viewText(i) ||
            a.viewIcon(i) != b.viewIcon(i))
            return false;
    }
    return a.NetName_List() == b.NetName_List() && a.nicks() == b.nicks() &&
           a.IP_List() == b.IP_List() && a.RefIP_List() == b.RefIP_List();
}

void CheckRoundTrip(const QByteArray &bytes, ContactDecoding decoding)
{
    const ContactLoadResult loaded = contact_file::Decode(bytes, decoding);
    if (!loaded.ok())
        return;
    const QByteArray saved = contact_file::Serialize(loaded.tree);
    const ContactLoadResult reloaded = contact_file::Decode(saved, ContactDecoding::Utf8);
    if (!reloaded.ok() || !(reloaded.tree == loaded.tree))
        std::abort();
    if (!SameColumns(ContactColumns(loaded.tree), ContactColumns(reloaded.tree)))
        std::abort();
    if (contact_file::Serialize(reloaded.tree) != saved)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckRoundTrip(bytes, ContactDecoding::Utf8);
    CheckRoundTrip(bytes, ContactDecoding::ByBom);
    return 0;
}
