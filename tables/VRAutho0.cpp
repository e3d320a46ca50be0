// The speech-recognition author enrolment table: its columns as data, and its table class.
#include "tables/VRAutho0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"Doctor", 'C', 10},
    {"SampleRate", 'C', 15},
    {"Status", 'C', 15},
    {"EnrollDate", 'D', 8},
    {"Jobs", 'N', 8},
    {"Hours", 'N', 10, 4},
    {"Rating", 'N', 6, 2},
    {"StartDate", 'D', 8},
    {"VRAuthNo", 'C', 255},
    {"VRDeptNo", 'C', 255},
    {"DocName", 'C', 40},
    {"VRDraftQ", 'N', 5, 2},
    {"RateHist", 'M', 10},
};

} // namespace

std::span<const ColumnSpec> VRAuthorsColumns() { return kColumns; }

void VRAuthors_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
