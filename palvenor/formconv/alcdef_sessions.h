// The sessions of one ALCDEF object brought within what the observation reader keeps: 768
// measurements and 15 packets, one packet per session.
//
// The rules, in this order:
//  1. Every block is a session; sessions are taken in the order of their first time, the points
//     of a session in time order. A point whose Julian day lies within 1e-6 d of a point already
//     taken (published files repeat points where one block ends and the next begins) is left out.
//  2. Blocks of one night in one magnitude system are joined into one session, whatever their
//     length: blocks of the same join group (set by the caller: site, observers, filter, band,
//     light-time setting, and absolute magnitudes or differential ones against the same
//     comparison stars), taken in time order, join the session of the group's previous block
//     when they start less than 0.25 d (a night's gap) after its end. One session, one zero
//     point. A join is refused when it would spread the medians of the session's blocks over
//     more than 1 mag: asteroid light curves rarely swing more than 1 mag, while two magnitude
//     systems of one site (instrumental, catalogue, differential) stand several magnitudes
//     apart; a block joined to the wrong system would spoil the whole session. The refused
//     block starts a session of its own.
//  3. A session that cannot fix its own zero point (fewer than 5 points, or less than 0.02 d
//     from its first to its last point) is left out.
//  4. Of more than 15 sessions, the 15 with the most points are kept (the earlier one of equal
//     ones), still in time order; the others are listed.
//  5. With more than 768 points left, consecutive points of one session are combined into
//     normal points: weighted mean time and magnitude (weights 1/sigma^2, a missing error counts
//     as the reader's 0.02 mag) and the error of the weighted mean. A group holds at most g
//     points and spans at most 5 minutes from its first to its last point, so that it stays
//     short against the rotation: at the 2.2 h spin barrier of most asteroids 5 minutes are
//     1/26 of a turn, and the second harmonic of the curve keeps at least 97 % of its amplitude.
//     g is the smallest group size that brings the object within 768. When even groups as long
//     as the span allows leave more than 768, the 768 wins: the span is doubled (10, 20, ...
//     minutes) until the object fits, so every session keeps its whole time range and its
//     zero point.
#pragma once

#include <cstddef>
#include <vector>

inline constexpr int kAlcdefPacketLimit = 15;   // packets the reader tells apart
inline constexpr int kAlcdefPointLimit = 768;   // measurements the reader stores
inline constexpr int kMinSessionPoints = 5;
inline constexpr double kMinSessionSpan = 0.02;       // days
inline constexpr double kRepeatedTime = 1e-6;         // days
inline constexpr double kGroupSpan = 5.0 / 1440.0;    // days: 5 minutes
inline constexpr double kMissingError = 0.02;         // mag, what the reader takes for none
inline constexpr double kJoinGap = 0.25;              // days between blocks that may be joined
inline constexpr double kJoinMagnitudeStep = 1.0;     // mag, the widest spread of joined medians

// One measurement: Julian day (days), magnitude and error (mag; 0 when not given), and the
// block it comes from (the caller's index; a normal point has the block of its first point).
struct AlcdefPoint {
  double time = 0;
  double magnitude = 0;
  double error = 0;
  std::size_t block = 0;
};

// One block of the ALCDEF file: the index of its metadata (the caller's), the group of blocks
// whose magnitudes may share a zero point (-1: joined with none), and its points. After the
// joins a session may hold the points of several blocks; `block` is then its earliest block.
struct AlcdefSession {
  std::size_t block = 0;
  int joinGroup = -1;
  std::vector<AlcdefPoint> points;
};

// A session left out by rule 4: its first time (Julian day) and its points.
struct LeftSession {
  double first = 0;
  int points = 0;
};

// What the rules kept and left out.
struct SessionSelection {
  std::vector<AlcdefSession> kept;  // in time order, points as they are to be written
  int repeatedPoints = 0;           // rule 1
  int joinedBlocks = 0;             // rule 2: blocks in sessions of more than one block
  int joinedSessions = 0;           //   and those sessions
  int discordantSessions = 0;       // rule 3, short sessions with a block refused by its
  int discordantPoints = 0;         //   magnitudes, and their points
  int shortSessions = 0;            // rule 3, the other short sessions, and their points
  int shortSessionPoints = 0;
  int extraSessions = 0;            // rule 4, and their points
  int extraSessionPoints = 0;
  std::vector<LeftSession> extraList;  // rule 4: the sessions left out, in time order
  int keptPoints = 0;               // points of the kept sessions before combining
  int groupSize = 1;                // rule 5: 1 when nothing is combined
  double groupSpan = kGroupSpan;    // the longest span a group may have (days)
};

// Applies the rules to the sessions of one object (in file order).
SessionSelection SelectSessions(std::vector<AlcdefSession> sessions);
