// What the rider can report and which part groups can cause it.
#pragma once

namespace evaluation {

// In question order, which is also the row order of the correspondence table.
enum class Symptom {
  HandlebarShimmy,
  BankingInstability,
  BrakingInstability,
  LaunchSway,
  HandlebarVibrationGrowth,
};
inline constexpr int kSymptomCount = 5;

// In the column order of the correspondence table.
enum class SuspectPart {
  WheelAlignment,
  CasterTrail,
  SteeringAxis,
  Tyre,
  WeightDistribution,
  Suspension,
};
inline constexpr int kSuspectPartCount = 6;

}  // namespace evaluation
