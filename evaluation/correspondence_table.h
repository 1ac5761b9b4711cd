// The symptom-versus-part table that the diagnosis rules rest on, and the
// screen that shows it.
#pragma once

#include <array>

#include "console/console.h"
#include "evaluation/screen.h"
#include "evaluation/symptoms.h"

namespace evaluation {

// True: the part group is a suspect for the symptom ("Ｏ" on screen).
// Rows by Symptom, columns by SuspectPart.
inline constexpr std::array<std::array<bool, kSuspectPartCount>, kSymptomCount> kCorrespondenceTable = {{
    //  Wheel  Caster Steer  Tyre   Weight Suspension
    {false, false, true, true, false, false},  // HandlebarShimmy
    {true, true, true, false, true, true},     // BankingInstability
    {true, true, false, true, true, false},    // BrakingInstability
    {true, true, true, true, true, true},      // LaunchSway
    {false, true, true, false, false, true},   // HandlebarVibrationGrowth
}};

constexpr bool is_suspect(Symptom symptom, SuspectPart part) {
  return kCorrespondenceTable[static_cast<std::size_t>(symptom)][static_cast<std::size_t>(part)];
}

Screen show_correspondence_table(console::Console& console);

}  // namespace evaluation
