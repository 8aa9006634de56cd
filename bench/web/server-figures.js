// What the web benchmarks measure of a server: its CPU ticks and the memory
// of it and its children, and the quantiles of the times its callers saw.
"use strict";

const fs = require("node:fs");
const { descendants } = require("../../tests/web/web-server");

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Clock ticks of a process and its waited-for children: utime, stime, cutime, cstime.
function cpuTicks(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return [11, 12, 13, 14].reduce((sum, i) => sum + Number(fields[i]), 0);
}

// PSS of the server and everything under it, in KiB, by program name.
function pssByProgram(pid) {
  const found = {};
  for (const each of [pid, ...descendants(pid)]) {
    try {
      const rollup = fs.readFileSync(`/proc/${each}/smaps_rollup`, "utf8");
      const name = fs.readFileSync(`/proc/${each}/comm`, "utf8").trim();
      const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
      found[name] = found[name] || { processes: 0, kib: 0 };
      found[name].processes += 1;
      found[name].kib += kib;
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

module.exports = { quantile, median, cpuTicks, pssByProgram };
