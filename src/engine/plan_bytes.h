// A plan as a flat byte buffer that can be copied, sent to another process
// or machine of the same byte order, and read back: no pointers inside,
// fixed-width fields, 8-byte aligned throughout.
//
//   header (64 bytes, PlanHeader), then by method, doubles only:
//   literal:   w[m], x[n * m]
//   shortcuts: self[n], groups x PlanGroup (88 bytes each), then the records
//              of each group in turn, n * record_length(vars) doubles
//   nominal:   x[n * m]
//   rounded:   RoundedFields (64 bytes), then its arrays
//              (engine/rounded_plan.h)
//
// A plan is untrusted input: it may come from anywhere. The checksum covers
// every byte but its own field, so a plan damaged in transit, cut short, or
// written by another version or byte order is refused; and every field
// that follows from others (the sizes, the group table, the method against
// the measure and scale, the rounded plan's n - 1 and n + 2, the self-sums
// of a shortcut against its records) is checked as it is read, so that no
// plan, however made, leads a sweep outside its bytes. The checks read each
// field once, into the Plan a sweep works from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/plan.h"

namespace orvandel {

inline constexpr std::uint32_t kPlanVersion = 2;
inline constexpr std::uint32_t kPlanByteOrder = 0x01020304u;

struct PlanHeader {
  char magic[8];               // "orvplan" and a zero byte
  std::uint32_t version;       // kPlanVersion
  std::uint32_t byte_order;    // kPlanByteOrder as the writer stored it
  std::uint64_t total_bytes;   // the plan's own size, header included
  std::uint64_t checksum;      // plan_checksum of the plan
  std::int32_t measure;        // Measure
  std::int32_t method;         // GdmPath
  std::int32_t scale;          // ORVANDEL_NOMINAL for the mismatch
  std::int32_t groups;
  std::int32_t n, m;
  std::uint32_t header_bytes;  // sizeof(PlanHeader)
  std::uint32_t reserved;      // zero
};
static_assert(sizeof(PlanHeader) == 64, "fixed layout");
static_assert(sizeof(PlanGroup) == 88, "fixed layout");

// The bytes a plan of this measure for any table of n objects, m variables
// and this scale code may need (the most its methods can take, with the
// working space of prepare). Returns false when the counts are negative or
// n * m is past 2^31 - 1.
bool plan_bound(Measure measure, std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes);

// Checksum over the plan's total_bytes, its checksum field read as zero.
std::uint64_t plan_checksum(const unsigned char *plan, std::uint64_t total_bytes);

// Seals a plan whose header fields and contents are written: its size,
// version, byte order and checksum.
void seal_plan(unsigned char *plan);

// The plan in bytes[0, size), checked, into plan; false, without reading
// past size, when they do not hold a whole, intact and consistent plan of
// this version.
bool read_plan(const void *bytes, std::uint64_t size, Plan &plan);

}  // namespace orvandel
