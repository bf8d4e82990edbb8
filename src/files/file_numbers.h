// The reader's file numbers the door opens its files under, one place for
// every stage that reads them. The configuration file is closed before the
// first display file opens, so the two share number 1; the probe's own
// number 5 is free whenever a probe runs.
#pragma once

constexpr int kConfigFile = 1;
constexpr int kInfoFile = 2;
constexpr int kDisplayFile = 1;
constexpr int kProbeFile = 5;
