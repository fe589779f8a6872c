// The sessions of one ALCDEF object: time order, repeated points, the blocks of one night and
// magnitude system joined, sessions too short for a zero point, the fifteen largest sessions,
// and normal points within the 768 of the reader.
#include "palvenor/formconv/alcdef_sessions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

static double FirstTime(const AlcdefSession& session) {
  return session.points.empty() ? std::numeric_limits<double>::infinity()
                                : session.points.front().time;
}

// Rule 1: each session's points in time order, the sessions in the order of their first time,
// and the points that repeat a time already taken left out. Returns the count left out.
static int OrderAndDropRepeats(std::vector<AlcdefSession>& sessions) {
  for (AlcdefSession& session : sessions) {
    std::stable_sort(session.points.begin(), session.points.end(),
                     [](const AlcdefPoint& a, const AlcdefPoint& b) { return a.time < b.time; });
  }
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const AlcdefSession& a, const AlcdefSession& b) {
                     return FirstTime(a) < FirstTime(b);
                   });
  std::set<double> taken;
  int repeated = 0;
  for (AlcdefSession& session : sessions) {
    std::vector<AlcdefPoint> points;
    for (const AlcdefPoint& point : session.points) {
      const auto near = taken.lower_bound(point.time - kRepeatedTime);
      if (near != taken.end() && *near <= point.time + kRepeatedTime) {
        ++repeated;
        continue;
      }
      taken.insert(point.time);
      points.push_back(point);
    }
    session.points = std::move(points);
  }
  return repeated;
}

static bool TooShort(const AlcdefSession& session) {
  const std::size_t n = session.points.size();
  return n < static_cast<std::size_t>(kMinSessionPoints) ||
         session.points.back().time - session.points.front().time < kMinSessionSpan;
}

// ---- Rule 2: blocks of one night and magnitude system joined ------------------------------

// What the joins need of a block with points.
struct BlockSpan {
  double first = 0, last = 0;  // its first and last time (days)
  double median = 0;           // the median of its magnitudes (mag)
};

static double MedianMagnitude(const std::vector<AlcdefPoint>& points) {
  std::vector<double> magnitudes;
  for (const AlcdefPoint& point : points) magnitudes.push_back(point.magnitude);
  std::sort(magnitudes.begin(), magnitudes.end());
  const std::size_t n = magnitudes.size();
  return n % 2 == 1 ? magnitudes[n / 2] : (magnitudes[n / 2 - 1] + magnitudes[n / 2]) / 2;
}

// The blocks of one session being formed, the range of their medians and their last time.
struct JoinedBlocks {
  std::vector<std::size_t> blocks;
  double lowestMedian = 0, highestMedian = 0;
  double last = 0;
};

// True when the blocks of `a` and `b` together keep their medians within the bound.
static bool MagnitudesContinue(const JoinedBlocks& a, const JoinedBlocks& b) {
  return std::max(a.highestMedian, b.highestMedian) - std::min(a.lowestMedian, b.lowestMedian) <=
         kJoinMagnitudeStep;
}

static void Absorb(JoinedBlocks& into, const JoinedBlocks& from) {
  into.blocks.insert(into.blocks.end(), from.blocks.begin(), from.blocks.end());
  into.lowestMedian = std::min(into.lowestMedian, from.lowestMedian);
  into.highestMedian = std::max(into.highestMedian, from.highestMedian);
  into.last = std::max(into.last, from.last);
}

// The joins within one join group, its blocks (with points) in time order: a block joins the
// session of the blocks before it when it starts within the gap after their end and keeps the
// medians within the bound. A block refused for its magnitudes starts a session of its own,
// and the blocks of both are marked in `refused`. Returns the sessions as lists of blocks.
static std::vector<JoinedBlocks> JoinWithinGroup(const std::vector<std::size_t>& group,
                                                 const std::vector<BlockSpan>& spans,
                                                 std::vector<bool>& refused) {
  std::vector<JoinedBlocks> sessions;
  for (std::size_t k : group) {
    const JoinedBlocks single{{k}, spans[k].median, spans[k].median, spans[k].last};
    if (!sessions.empty() && spans[k].first - sessions.back().last <= kJoinGap) {
      if (MagnitudesContinue(sessions.back(), single)) {
        Absorb(sessions.back(), single);
        continue;
      }
      for (std::size_t b : sessions.back().blocks) refused[b] = true;
      refused[k] = true;
    }
    sessions.push_back(single);
  }
  return sessions;
}

// Rule 2 over all join groups; blocks without a group (or without points) stay as they are.
// `refused` is set per returned session: it holds a block whose join was refused. Returns the
// sessions in the order of their first time, each one's points in time order.
static std::vector<AlcdefSession> JoinBlocks(std::vector<AlcdefSession> sessions,
                                                  SessionSelection& result,
                                                  std::vector<bool>& refused) {
  const std::size_t n = sessions.size();
  std::vector<BlockSpan> spans(n);
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < n; ++k) {
    if (sessions[k].points.empty()) continue;
    spans[k] = {sessions[k].points.front().time, sessions[k].points.back().time,
                MedianMagnitude(sessions[k].points)};
    const int group = sessions[k].joinGroup;
    if (group < 0) continue;
    if (groups.size() <= static_cast<std::size_t>(group)) groups.resize(static_cast<std::size_t>(group) + 1);
    groups[static_cast<std::size_t>(group)].push_back(k);
  }
  // The session of every block: its earliest block.
  std::vector<std::size_t> sessionOf(n);
  std::iota(sessionOf.begin(), sessionOf.end(), std::size_t{0});
  std::vector<bool> blockRefused(n, false);
  for (const std::vector<std::size_t>& group : groups) {
    for (const JoinedBlocks& joined : JoinWithinGroup(group, spans, blockRefused)) {
      const std::size_t earliest = *std::min_element(joined.blocks.begin(), joined.blocks.end());
      for (std::size_t b : joined.blocks) sessionOf[b] = earliest;
    }
  }
  std::vector<AlcdefSession> joinedList;
  std::vector<std::size_t> indexOf(n, n);
  std::vector<int> blocksOf;
  refused.clear();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t earliest = sessionOf[k];
    if (indexOf[earliest] == n) {
      indexOf[earliest] = joinedList.size();
      joinedList.push_back(AlcdefSession{sessions[k].block, sessions[k].joinGroup, {}});
      refused.push_back(false);
      blocksOf.push_back(0);
    }
    const std::size_t into = indexOf[earliest];
    AlcdefSession& session = joinedList[into];
    session.points.insert(session.points.end(), sessions[k].points.begin(), sessions[k].points.end());
    refused[into] = refused[into] || blockRefused[k];
    ++blocksOf[into];
  }
  for (std::size_t s = 0; s < joinedList.size(); ++s) {
    if (blocksOf[s] < 2) continue;
    ++result.joinedSessions;
    result.joinedBlocks += blocksOf[s];
    std::stable_sort(joinedList[s].points.begin(), joinedList[s].points.end(),
                     [](const AlcdefPoint& p, const AlcdefPoint& q) { return p.time < q.time; });
  }
  return joinedList;
}

// Rule 4: the indices of the sessions kept, the largest first and equal ones in time order,
// then put back into time order.
static std::vector<std::size_t> LargestSessions(const std::vector<AlcdefSession>& sessions) {
  std::vector<std::size_t> order(sessions.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return sessions[a].points.size() > sessions[b].points.size();
  });
  if (order.size() > static_cast<std::size_t>(kAlcdefPacketLimit)) order.resize(kAlcdefPacketLimit);
  std::sort(order.begin(), order.end());
  return order;
}

// Rule 5: the next group of a session's points from `first` on: up to `size` points within
// `span` of the first one. Returns the index after the group.
static std::size_t GroupEnd(const std::vector<AlcdefPoint>& points, std::size_t first, int size,
                            double span) {
  std::size_t end = first + 1;
  while (end < points.size() && end - first < static_cast<std::size_t>(size) &&
         points[end].time - points[first].time <= span) {
    ++end;
  }
  return end;
}

static int CountGroups(const std::vector<AlcdefSession>& sessions, int size, double span) {
  int count = 0;
  for (const AlcdefSession& session : sessions) {
    for (std::size_t i = 0; i < session.points.size(); i = GroupEnd(session.points, i, size, span)) {
      ++count;
    }
  }
  return count;
}

// The normal point of points[first, end): weighted means and the error of the weighted mean.
// A single point stays as it is.
static AlcdefPoint NormalPoint(const std::vector<AlcdefPoint>& points, std::size_t first,
                               std::size_t end) {
  if (end - first == 1) return points[first];
  long double sumW = 0, sumWt = 0, sumWm = 0;
  const long double t0 = points[first].time;  // times taken from the first, for precision
  for (std::size_t k = first; k < end; ++k) {
    const long double sigma = points[k].error > 0 ? points[k].error : kMissingError;
    const long double w = 1.0L / (sigma * sigma);
    sumW += w;
    sumWt += w * (points[k].time - t0);
    sumWm += w * points[k].magnitude;
  }
  AlcdefPoint normal;
  normal.time = static_cast<double>(t0 + sumWt / sumW);
  normal.magnitude = static_cast<double>(sumWm / sumW);
  normal.error = static_cast<double>(1.0L / std::sqrt(sumW));
  normal.block = points[first].block;
  return normal;
}

static void Combine(std::vector<AlcdefSession>& sessions, int size, double span) {
  for (AlcdefSession& session : sessions) {
    std::vector<AlcdefPoint> normals;
    for (std::size_t i = 0; i < session.points.size();) {
      const std::size_t end = GroupEnd(session.points, i, size, span);
      normals.push_back(NormalPoint(session.points, i, end));
      i = end;
    }
    session.points = std::move(normals);
  }
}

// Rule 5: the smallest group size within the span that brings the count within 768; the span is
// doubled while groups as long as it allows are still too many. The count of groups never grows
// with the group size, so the size is found by halving the interval.
static void ChooseGroups(const std::vector<AlcdefSession>& sessions, int& size, double& span) {
  std::size_t largest = 0;
  for (const AlcdefSession& session : sessions) largest = std::max(largest, session.points.size());
  span = kGroupSpan;
  int high = static_cast<int>(largest);
  while (CountGroups(sessions, high, span) > kAlcdefPointLimit) span *= 2;
  int low = 1;  // the smallest size that may still do
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CountGroups(sessions, middle, span) <= kAlcdefPointLimit) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  size = high;
}

SessionSelection SelectSessions(std::vector<AlcdefSession> sessions) {
  SessionSelection result;
  result.repeatedPoints = OrderAndDropRepeats(sessions);
  std::vector<bool> refused;
  sessions = JoinBlocks(std::move(sessions), result, refused);
  std::vector<AlcdefSession> usable;
  for (std::size_t k = 0; k < sessions.size(); ++k) {
    AlcdefSession& session = sessions[k];
    if (TooShort(session) && refused[k]) {
      ++result.discordantSessions;
      result.discordantPoints += static_cast<int>(session.points.size());
    } else if (TooShort(session)) {
      ++result.shortSessions;
      result.shortSessionPoints += static_cast<int>(session.points.size());
    } else {
      usable.push_back(std::move(session));
    }
  }
  const std::vector<std::size_t> chosen = LargestSessions(usable);
  std::size_t next = 0;
  for (std::size_t k = 0; k < usable.size(); ++k) {
    const int points = static_cast<int>(usable[k].points.size());
    if (next < chosen.size() && chosen[next] == k) {
      ++next;
      result.keptPoints += points;
      result.kept.push_back(std::move(usable[k]));
    } else {
      ++result.extraSessions;
      result.extraSessionPoints += points;
      result.extraList.push_back({usable[k].points.front().time, points});
    }
  }
  if (result.keptPoints > kAlcdefPointLimit) {
    ChooseGroups(result.kept, result.groupSize, result.groupSpan);
    Combine(result.kept, result.groupSize, result.groupSpan);
  }
  return result;
}
