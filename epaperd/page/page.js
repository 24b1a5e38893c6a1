// The page of epaperd: what the glass shows, the daemon's state, a picture to
// preview and show, and the pictures shown lately. Every request goes through
// api(), which adds the token when the daemon asks for one.
"use strict";

const $ = (id) => document.getElementById(id);
const TOKEN_KEY = "epaperd-token";

// ---- requests and the token ----------------------------------------------

let token = localStorage.getItem(TOKEN_KEY) || "";
let tokenAsked = null;  // the prompt under way, shared by the requests that wait for it

function askToken(refused) {
  if (!tokenAsked) {
    tokenAsked = new Promise((resolve) => {
      const dialog = $("token-dialog");
      $("token-why").textContent = refused
        ? "The token was refused. Enter this epaperd's token (printed when it first started, or in its token file)."
        : "This epaperd asks for its token (printed when it first started, or in its token file).";
      $("token").value = "";
      dialog.addEventListener("close", function done() {
        dialog.removeEventListener("close", done);
        token = $("token").value.trim();
        localStorage.setItem(TOKEN_KEY, token);
        tokenAsked = null;
        resolve();
      });
      dialog.showModal();
    });
  }
  return tokenAsked;
}

// Cancelling the prompt (Escape) leaves it to come back on the next 401.
$("token-dialog").addEventListener("cancel", (e) => e.preventDefault());

class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// fetch() with the token; a 401 asks for the token once and tries again.
async function api(path, init = {}) {
  for (;;) {
    const headers = new Headers(init.headers || {});
    if (token) headers.set("Authorization", "Bearer " + token);
    const response = await fetch(path, { ...init, headers, cache: "no-store" });
    if (response.status === 401) {
      await askToken(token !== "");
      continue;
    }
    if (!response.ok) {
      let message = response.status + " " + response.statusText;
      try {
        const body = await response.json();
        if (body && body.error) message = body.error;
      } catch (_) { /* not JSON: the status says it */ }
      throw new ApiError(response.status, message);
    }
    return response;
  }
}

const apiJson = async (path, init) => (await api(path, init)).json();

function say(text, error = false) {
  const message = $("message");
  message.textContent = text;
  message.classList.toggle("error", error);
}

// ---- the glass and the state ---------------------------------------------

// Draws a PNG of the glass into the canvas, pixel for pixel.
async function drawGlass() {
  const blob = await (await api("/api/glass.png")).blob();
  const bitmap = await createImageBitmap(blob);
  const canvas = $("glass");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.imageSmoothingEnabled = false;
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  canvas.dataset.drawn = String(Number(canvas.dataset.drawn || 0) + 1);
}

// The daemon's times are UTC, "2027-01-04T01:30:00.000Z"; shown in the
// reader's own zone.
function clockTime(value) {
  if (!value) return "";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  const sameDay = date.toDateString() === new Date().toDateString();
  return sameDay ? date.toLocaleTimeString() : date.toLocaleString();
}

function describeProbe(probe, answers) {
  if (!probe || !probe.at) return "not probed yet";
  const verdict = probe.answered === false || answers === false ? probe.finding || "does not answer" : "answers";
  return `${verdict} (probed ${clockTime(probe.at)})`;
}

function seconds(ms) {
  return ms >= 10000 ? `${Math.round(ms / 1000)} s` : `${(ms / 1000).toFixed(1)} s`;
}

// The refresh under way, for the progress bar: its job, when it started on
// this page's clock, and how long the panel is expected to be busy.
let refresh = null;
let progressTimer = 0;

function tickProgress() {
  if (!refresh) return;
  const elapsed = performance.now() - refresh.since;
  const fraction = refresh.expected > 0 ? Math.min(1, elapsed / refresh.expected) : 0;
  $("progress").value = fraction;
  const left = Math.max(0, (refresh.expected - elapsed) / 1000);
  $("progress-text").textContent = refresh.expected > 0 ? (left >= 0.5 ? `~${left.toFixed(0)} s` : "finishing") : "";
}

function startProgress(job) {
  const expected = Number(job.expected_ms) || 0;
  if (refresh && refresh.id === job.id) return;
  // The daemon's start on this page's clock when the two clocks agree well
  // enough; else the refresh is taken as starting now, when the page hears of it.
  let elapsed = Date.now() - Date.parse(job.started_at);
  if (!(elapsed >= 0 && elapsed <= expected)) elapsed = 0;
  refresh = { id: job.id, since: performance.now() - elapsed, expected };
  $("progress-label").textContent = `Refreshing (${job.refresh}${expected ? ", about " + seconds(expected) : ""})`;
  $("progress-row").hidden = false;
  tickProgress();
  if (!progressTimer) progressTimer = setInterval(tickProgress, 250);
}

function stopProgress() {
  refresh = null;
  clearInterval(progressTimer);
  progressTimer = 0;
  $("progress-row").hidden = true;
}

function showStatus(status) {
  const asleep = status.panel === "asleep";
  const job = status.job;
  let state;
  if (status.state === "refreshing" && job) state = `refreshing: job ${job.id} (${job.kind}, ${job.refresh})`;
  else if (status.state === "quiet") state = `quiet hours (${status.quiet_hours}): jobs wait`;
  else state = asleep ? "idle, the panel asleep" : "idle";
  $("state").textContent = state;

  const queue = Array.isArray(status.queue) ? status.queue : [];
  $("queue").textContent = queue.length === 0 ? "empty" : queue.map((j) => `job ${j.id} (${j.kind}) waiting`).join(", ");

  const last = status.last_refresh;
  if (last && last.kind) {
    const took = Number(last.ms) > 0 ? ` in ${seconds(Number(last.ms))}` : "";
    $("last").textContent = `${last.kind}, ${clockTime(last.start)}${took}`;
  } else {
    $("last").textContent = "none yet";
  }
  $("probe").textContent = describeProbe(status.probe, status.panel_answers);

  if (status.state === "refreshing" && job) startProgress(job); else stopProgress();
}

async function loadStatus() {
  showStatus(await apiJson("/api/status"));
}

// ---- server-sent events, read through fetch so that they carry the token ----

function parseEvents(text, onEvent) {
  // Events end at a blank line; returns what is left of an unfinished one.
  const blocks = text.split(/\r?\n\r?\n/);
  const rest = blocks.pop();
  for (const block of blocks) {
    let type = "message";
    const data = [];
    for (const line of block.split(/\r?\n/)) {
      if (line.startsWith(":")) continue;
      const colon = line.indexOf(":");
      const field = colon < 0 ? line : line.slice(0, colon);
      let value = colon < 0 ? "" : line.slice(colon + 1);
      if (value.startsWith(" ")) value = value.slice(1);
      if (field === "event") type = value;
      else if (field === "data") data.push(value);
    }
    if (data.length) onEvent(type, data.join("\n"));
  }
  return rest;
}

function onEvent(type, data) {
  let body = null;
  try { body = JSON.parse(data); } catch (_) { /* an event without JSON still means: look again */ }
  if (type === "state") {
    if (body && body.state) showStatus(body); else loadStatus().catch(() => {});
    watchJob();
  } else if (type === "glass") {
    drawGlass().catch(() => {});
    loadHistory().catch(() => {});
    watchJob();
  }
}

async function followEvents() {
  let wait = 1000;
  for (;;) {
    try {
      const response = await api("/api/events", { headers: { Accept: "text/event-stream" } });
      $("link").textContent = "live";
      wait = 1000;
      // What changed while the stream was down.
      await Promise.all([loadStatus(), drawGlass(), loadHistory()]);
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let pending = "";
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        pending = parseEvents(pending + decoder.decode(value, { stream: true }), onEvent);
      }
    } catch (_) { /* the daemon went away: try again */ }
    $("link").textContent = "reconnecting…";
    await new Promise((r) => setTimeout(r, wait));
    wait = Math.min(wait * 2, 15000);
  }
}

// ---- the picture, its options and the preview ------------------------------

let picture = null;      // the File chosen
let previewUrl = "";
let previewSerial = 0;   // the newest preview asked for; older answers are dropped

function optionQuery() {
  const query = new URLSearchParams();
  const rotate = $("rotate").value, fit = $("fit").value, dither = $("dither").value;
  const levels = $("levels").value, contrast = $("contrast").value, inks = $("inks").value;
  if (rotate !== "0") query.set("rotate", rotate);
  if (fit !== "contain") query.set("fit", fit);
  if (dither !== "auto") query.set("dither", dither);
  if (levels) query.set("levels", levels);
  if (contrast !== "0") query.set("contrast", contrast);
  if (inks !== "bwr") query.set("inks", inks);
  if ($("fast").checked) query.set("fast", "1");
  if ($("partial").checked) query.set("refresh", "partial");  // black and white through show_partial
  const text = query.toString();
  return text ? "?" + text : "";
}

function pictureBody() {
  const form = new FormData();
  form.append("picture", picture, picture.name || "picture");
  return form;
}

async function preview() {
  if (!picture) return;
  const serial = ++previewSerial;
  say("Working out the preview…");
  try {
    const blob = await (await api("/api/preview" + optionQuery(), { method: "POST", body: pictureBody() })).blob();
    if (serial !== previewSerial) return;
    if (previewUrl) URL.revokeObjectURL(previewUrl);
    previewUrl = URL.createObjectURL(blob);
    const img = $("preview");
    img.src = previewUrl;
    img.hidden = false;
    img.dataset.serial = String(serial);
    $("preview-empty").hidden = true;
    $("show").disabled = false;
    say("Preview ready: Show sends it to the panel.");
  } catch (e) {
    if (serial !== previewSerial) return;
    $("show").disabled = true;
    $("preview").hidden = true;
    $("preview-empty").hidden = false;
    say(e.message, true);
  }
}

function choose(file) {
  if (!file) return;
  if (file.type && !/^image\/(png|jpeg)$/.test(file.type)) {
    say(`${file.name} is not a PNG or JPEG.`, true);
    return;
  }
  picture = file;
  $("picked").textContent = `${file.name} (${Math.round(file.size / 1024)} KB)`;
  preview();
}

$("file").addEventListener("change", (e) => choose(e.target.files[0]));
$("camera").addEventListener("change", (e) => choose(e.target.files[0]));

const drop = $("drop");
for (const type of ["dragenter", "dragover"]) {
  drop.addEventListener(type, (e) => { e.preventDefault(); drop.classList.add("over"); });
}
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  choose(e.dataTransfer.files[0]);
});

// A partial refresh has black and white only.
function syncPartial() {
  const partial = $("partial").checked;
  if (partial) $("inks").value = "bw";
  $("inks").disabled = partial;
}

let optionTimer = 0;
$("options").addEventListener("input", (e) => {
  if (e.target.id === "contrast") $("contrast-value").value = e.target.value;
  if (e.target.name === "refresh") {
    const inks = $("inks").value;
    syncPartial();
    // The refresh kind changes the preview only when it changed the inks.
    if ($("inks").value === inks) return;
  }
  clearTimeout(optionTimer);
  optionTimer = setTimeout(preview, 250);
});
$("options").addEventListener("submit", (e) => e.preventDefault());

// ---- show, clear and the job they made -------------------------------------

let job = null;  // id of the last job this page sent, until it ends

async function watchJob() {
  if (job === null) return;
  try {
    const answer = await apiJson(`/api/jobs/${encodeURIComponent(job)}`);
    const text = { queued: "waiting for the panel", refreshing: "refreshing", shown: "shown",
                   superseded: "replaced by a newer picture", failed: "failed" }[answer.state] || answer.state;
    say(`Job ${answer.id}: ${text}${answer.message ? ": " + answer.message : ""}`, answer.state === "failed");
    if (["shown", "superseded", "failed"].includes(answer.state)) job = null;
  } catch (e) {
    say(e.message, true);
    job = null;
  }
}

async function send(path, init) {
  try {
    const answer = await apiJson(path, { method: "POST", ...init });
    job = answer.id;
    await watchJob();
  } catch (e) {
    say(e.message, true);
  }
}

$("show").addEventListener("click", () => {
  if (picture) send("/api/show" + optionQuery(), { body: pictureBody() });
});
$("clear").addEventListener("click", () => send("/api/clear" + ($("fast").checked ? "?fast=1" : "")));

// ---- the pictures shown lately -----------------------------------------------

const thumbUrls = new Map();  // history id -> object URL of its thumbnail

async function thumbnail(id, img) {
  if (!thumbUrls.has(id)) {
    const blob = await (await api(`/api/history/${encodeURIComponent(id)}.png`)).blob();
    thumbUrls.set(id, URL.createObjectURL(blob));
  }
  img.src = thumbUrls.get(id);
}

function describeOptions(options) {
  if (!options || typeof options !== "object") return options ? String(options) : "";
  return Object.entries(options).map(([k, v]) => (v === true ? k : `${k} ${v}`)).join(", ");
}

async function loadHistory() {
  const entries = await apiJson("/api/history");  // newest first
  const list = $("history");
  list.replaceChildren();
  const kept = new Set();
  for (const entry of entries.slice(0, 12)) {
    kept.add(String(entry.id));
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    const when = clockTime(entry.shown_at);
    const options = [entry.refresh && entry.refresh !== "full" ? entry.refresh : "", describeOptions(entry.options)]
      .filter(Boolean).join(", ");
    button.setAttribute("aria-label", `Show again: picture ${entry.id}, shown ${when}${options ? ", " + options : ""}`);
    const img = document.createElement("img");
    img.alt = "";
    img.width = 250;
    img.height = 122;
    const caption = document.createElement("span");
    caption.textContent = options ? `${when} · ${options}` : when;
    button.append(img, caption);
    button.addEventListener("click", () => send(`/api/history/${encodeURIComponent(entry.id)}/show`));
    item.append(button);
    list.append(item);
    thumbnail(String(entry.id), img).catch(() => {});
  }
  for (const [id, url] of thumbUrls) {
    if (!kept.has(id)) { URL.revokeObjectURL(url); thumbUrls.delete(id); }
  }
  $("history-empty").hidden = entries.length > 0;
}

syncPartial();
followEvents();
