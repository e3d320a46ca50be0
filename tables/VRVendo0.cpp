// The speech-recognition vendors table: its columns as data, and its table class.
#include "tables/VRVendo0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"VRCode", 'C', 10},
    {"Inactive", 'L', 1},
    {"Scribe", 'C', 10},
    {"MaxHours", 'N', 6},
    {"MinAuthQ", 'N', 5, 2},
    {"MinDraftQ", 'N', 5, 2},
    {"CompanyNo", 'M', 10},
    {"CustNo", 'M', 10},
    {"VRCost", 'N', 8, 5},
    {"VRLiveCost", 'N', 8, 5},
};

} // namespace

std::span<const ColumnSpec> VRVendorColumns() { return kColumns; }

void VRVendor_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
