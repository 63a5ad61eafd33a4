// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  formatAverage,
  formatDateTime,
  formatReadingTime,
  formatRelative,
  formatShortDate,
  isStale,
  parseTimestamp,
  roundedMean,
  todayUtcDate,
} from "./format";

// The test run fixes the zone to America/New_York (UTC-5 in March) and the locale to en-US.
const now = new Date("2025-03-12T15:00:00Z"); // 10:00 local

describe("parseTimestamp", () => {
  it("reads a text without a zone as local time and one with Z as UTC", () => {
    expect(parseTimestamp("2025-03-05T08:07:00")?.toISOString()).toBe("2025-03-05T13:07:00.000Z");
    expect(parseTimestamp("2025-03-05T08:07:00Z")?.toISOString()).toBe("2025-03-05T08:07:00.000Z");
    expect(parseTimestamp("2025-03-05T08:07:00+01:00")?.toISOString()).toBe("2025-03-05T07:07:00.000Z");
  });

  it.each(["", "yesterday", "2025-13-45T99:00:00x"])("refuses %j", (text) => {
    expect(parseTimestamp(text)).toBeNull();
  });
});

describe("formatShortDate and formatDateTime", () => {
  it("show local time in the locale's form", () => {
    expect(formatShortDate("2025-03-05T08:07:00")).toBe("Mar 5");
    expect(formatDateTime("2025-03-05T08:07:00")).toBe("Mar 5, 2025, 8:07 AM");
    // 02:30 UTC is the evening before in New York.
    expect(formatDateTime("2025-03-05T02:30:00Z")).toBe("Mar 4, 2025, 9:30 PM");
  });

  it("passes a text that is no timestamp through", () => {
    expect(formatDateTime("not a time")).toBe("not a time");
  });
});

describe("formatRelative", () => {
  const ago = (ms: number) => new Date(now.getTime() - ms);
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  it.each([
    ["a time in the future", new Date(now.getTime() + 5 * minute), "just now"],
    ["59 seconds", ago(59_000), "just now"],
    ["90 seconds", ago(90_000), "1m ago"],
    ["59 minutes", ago(59 * minute + 59_000), "59m ago"],
    ["60 minutes", ago(hour), "1h ago"],
    ["23 hours 59 minutes", ago(day - minute), "23h ago"],
    ["47 hours", ago(47 * hour), "yesterday"],
    ["48 hours", ago(48 * hour), "2d ago"],
    ["6 days 23 hours", ago(7 * day - hour), "6d ago"],
    ["exactly 7 days", ago(7 * day), "Mar 5"],
  ])("%s", (_case, time, expected) => {
    expect(formatRelative(time, now)).toBe(expected);
  });

  it("reads the database's UTC texts as UTC", () => {
    expect(formatRelative("2025-03-12T14:30:00Z", now)).toBe("30m ago");
  });
});

describe("formatReadingTime", () => {
  it.each([
    ["today", "2025-03-12T08:07:00", "Today 8:07 AM"],
    ["just after midnight today", "2025-03-12T00:01:00", "Today 12:01 AM"],
    ["yesterday, late", "2025-03-11T23:59:00", "Yesterday 11:59 PM"],
    ["two days ago", "2025-03-10T08:07:00", "Mar 10, 2025, 8:07 AM"],
  ])("%s", (_case, takenAt, expected) => {
    expect(formatReadingTime(takenAt, now)).toBe(expected);
  });
});

describe("isStale", () => {
  // Elapsed time counts, not calendar days: 2025-03-09 is one hour short in New York.
  it.each([
    ["exactly 72 hours", "2025-03-09T11:00:00", true],
    ["71 hours", "2025-03-09T12:00:00", false],
    ["a week", "2025-03-05T10:00:00", true],
    ["unreadable", "soon", false],
  ])("%s old: %s", (_case, takenAt, expected) => {
    expect(isStale(takenAt, now)).toBe(expected);
  });
});

describe("numbers", () => {
  it.each([
    [121.5, "121.5"],
    [80, "80"],
    [120.7, "120.7"],
  ])("average %d shows as %s", (value, expected) => {
    expect(formatAverage(value)).toBe(expected);
  });

  it("rounds means half upward", () => {
    expect(roundedMean([120, 121])).toBe(121);
    expect(roundedMean([120, 120, 121])).toBe(120);
    expect(roundedMean([])).toBe(0);
  });

  it("writes today's UTC date even when the local date differs", () => {
    // 02:00 UTC on the 13th is still the 12th in New York.
    expect(todayUtcDate(new Date("2025-03-13T02:00:00Z"))).toBe("2025-03-13");
  });
});
