/*
 * Turns a hero id into the text shown for it, by a linear search of a fixed table and a fallback
 * for ids it lacks.
 */
#include "reader/roster/hero_names.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qm::reader {
namespace {

// The ids have gaps, so an entry's position says nothing of its id. The search compares ids and
// stops at the first match: the order is free, but a second entry with the same id would never be
// reached.
constexpr std::pair<std::int32_t, std::string_view> kHeroNames[] = {
    {1, "Infernus"},   {2, "Seven"},      {3, "Vindicta"},     {4, "Lady Geist"}, {6, "Abrams"},
    {7, "Wraith"},     {8, "McGinnis"},   {10, "Paradox"},     {11, "Dynamo"},    {12, "Kelvin"},
    {13, "Haze"},      {14, "Holliday"},  {15, "Bebop"},       {16, "Calico"},    {17, "Grey Talon"},
    {18, "Mo & Krill"}, {19, "Shiv"},     {20, "Ivy"},         {25, "Warden"},    {27, "Yamato"},
    {31, "Lash"},      {35, "Viscous"},   {50, "Pocket"},      {52, "Mirage"},    {58, "Vyper"},
    {60, "Sinclair"},  {63, "Mina"},      {64, "Drifter"},     {65, "Venator"},   {66, "Victor"},
    {67, "Paige"},     {69, "The Doorman"}, {72, "Billy"},     {76, "Graves"},    {77, "Apollo"},
    {78, "Deadman Danny"}, {79, "Rem"},   {80, "Silver"},      {81, "Celeste"},   {84, "Rat King"},
    {85, "Solomon"},   {86, "Violet"},    {87, "Nurse Harrow"},  {88, "Baba"},
};

}  // namespace

std::string hero_display_name(std::int32_t hero_id) {
  for (const auto& [id, name] : kHeroNames)
    if (id == hero_id) return std::string(name);
  // Reached only when the table has no match: 5 gives "Hero 5", while 0 and -3 give the empty
  // text.
  if (hero_id <= 0) return {};
  return fmt::format("Hero {}", hero_id);
}

}  // namespace qm::reader
