// A plan as a flat byte buffer that can be copied, sent to another process
// or machine of the same byte order, and read back: no pointers inside,
// fixed-width fields, 8-byte aligned throughout.
//
//   header (64 bytes, PlanHeader), then by method, doubles only:
//   literal:   w[m], self[n], x[n * m]
//   shortcuts: self[n], groups x PlanGroup (88 bytes each), then the records
//              of each group in turn, n * record_length(vars) doubles
//   nominal:   x[n * m]
//   rounded:   RoundedFields (64 bytes), then its arrays
//              (engine/rounded_plan.h)
//
// The checksum covers every byte of the plan but its own field, so a plan
// damaged anywhere, cut short, or written by another version or byte order
// is refused before any of its contents is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/plan.h"

namespace orvandel {

inline constexpr std::uint32_t kPlanVersion = 1;
inline constexpr std::uint32_t kPlanByteOrder = 0x01020304u;

struct PlanHeader {
  char magic[8];               // "orvplan" and a zero byte
  std::uint32_t version;       // kPlanVersion
  std::uint32_t byte_order;    // kPlanByteOrder as the writer stored it
  std::uint64_t total_bytes;   // the plan's own size, header included
  std::uint64_t checksum;      // plan_checksum of the plan
  std::int32_t method;         // GdmPath
  std::int32_t scale;
  std::int64_t n, m;
  std::int32_t groups;
  std::uint32_t header_bytes;  // sizeof(PlanHeader)
};
static_assert(sizeof(PlanHeader) == 64, "fixed layout");
static_assert(sizeof(PlanGroup) == 88, "fixed layout");

// The bytes a plan of any table of n objects, m variables and this scale
// code may need (the most its method can take, with the working space of
// prepare). Returns false when the counts are negative or n * m is past
// 2^31 - 1.
bool plan_bound(std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes);

// The same for the correctly rounded plan (the nominal scale's plan is the
// one plan_bound gives: its cells are rounded once already).
bool rounded_plan_bound(std::int64_t n, std::int64_t m, int scale, std::uint64_t &bytes);

// The size a plan with these fields has, or 0 when the fields do not
// describe one.
// The group table is read from plan, within its first `available` bytes.
std::uint64_t plan_size_of(const PlanHeader &header, const unsigned char *plan,
                           std::uint64_t available);

// Checksum over the plan's total_bytes, its checksum field read as zero.
std::uint64_t plan_checksum(const unsigned char *plan, std::uint64_t total_bytes);

// Seals a plan whose fields and contents are written: total size and checksum.
void seal_plan(unsigned char *plan);

// A view of the plan in bytes[0, size), or false, without reading past size,
// when they do not hold a whole, intact plan of this version.
bool read_plan(const void *bytes, std::uint64_t size, Plan &plan);

}  // namespace orvandel
