// The page of `vexo view`: every frame is drawn by the vexo process and sent as an image;
// the page only shows frames and sends what the user does. One frame request is in flight
// at a time, always for the newest view, so a fast drag never queues frames.
"use strict";

const TOKEN = "__VEXO_TOKEN__";
const CLIENT = Math.random().toString(36).slice(2, 12);

const $ = (id) => document.getElementById(id);
const canvas = $("view");
const context = canvas.getContext("2d", { alpha: false });

const HOME = { yaw: 30, pitch: 20, zoom: 1 };
const VIEWS = { 1: [0, 0], 2: [180, 0], 3: [90, 0], 4: [-90, 0], 5: [0, 89], 6: [0, -89] };

const state = {
  yaw: HOME.yaw, pitch: HOME.pitch, zoom: HOME.zoom, frame: -1,
  wire: false, edges: false, glass: false, format: "24",
  steady: false,  // once an animation is played or scrubbed: one camera for all its frames
  encoding: "auto", language: "en",
};
let info = null;

function api(path, params = {}) {
  const query = new URLSearchParams({ t: TOKEN, ...params });
  return `${path}?${query}`;
}

function viewParams() {
  return {
    w: canvas.width, h: canvas.height,
    yaw: state.yaw.toFixed(2), pitch: state.pitch.toFixed(2), zoom: state.zoom.toFixed(4),
    frame: state.frame,
    wire: +state.wire, edges: +state.edges, glass: +state.glass, fmt: state.format, steady: +state.steady,
  };
}

async function call(path, params, method = "GET") {
  const response = await fetch(api(path, params), { method });
  let body = null;
  try { body = await response.json(); } catch (e) { body = { error: `answer ${response.status}` }; }
  return { ok: response.ok, status: response.status, body };
}

// ---- frames -------------------------------------------------------------------------

const frames = {
  sequence: 0, inFlight: false, wanted: true, shown: 0,
  recent: [],            // [time received, round trip ms] of the last second
  trial: { jpeg: [], bmp: [] },  // round trips measured while the encoding is being chosen
  lastUrl: "", firstFrameMs: null,
};

function chosenEncoding() {
  if (state.encoding !== "auto") return state.encoding;
  const { jpeg, bmp } = frames.trial;
  if (jpeg.length < 4 || bmp.length < 4) return jpeg.length <= bmp.length ? "jpeg" : "bmp";
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  return median(bmp) < median(jpeg) ? "bmp" : "jpeg";
}

function frameUrl(encoding) {
  return api("api/frame", { ...viewParams(), enc: encoding, q: 85 });
}

function invalidate() {
  frames.wanted = true;
  requestAnimationFrame(pump);
}

async function pump() {
  if (frames.inFlight || !frames.wanted || canvas.width === 0) return;
  frames.wanted = false;
  frames.inFlight = true;
  const encoding = chosenEncoding();
  const url = frameUrl(encoding);
  const sequence = ++frames.sequence;
  const started = performance.now();
  try {
    const response = await fetch(`${url}&client=${CLIENT}&seq=${sequence}`);
    if (response.status === 200) {
      const bitmap = await createImageBitmap(await response.blob());
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      const now = performance.now();
      const trip = now - started;
      if (frames.firstFrameMs === null) frames.firstFrameMs = now;
      const trial = frames.trial[encoding];
      if (state.encoding === "auto" && trial.length < 4) trial.push(trip);
      frames.recent.push([now, trip]);
      while (frames.recent.length && frames.recent[0][0] < now - 1000) frames.recent.shift();
      frames.shown++;
      frames.lastUrl = url;
      showStatus(encoding, response.headers.get("Server-Timing"));
    } else if (response.status !== 204) {
      const body = await response.json().catch(() => ({}));
      notify({ caption: "View", text: body.error || `frame refused (${response.status})`, icon: "error" });
    }
  } catch (error) {
    $("status").textContent = "the vexo process is not answering";
  }
  frames.inFlight = false;
  if (frames.wanted) requestAnimationFrame(pump);
}

function showStatus(encoding, timing) {
  const trips = frames.recent.map((r) => r[1]);
  const average = trips.reduce((a, b) => a + b, 0) / Math.max(1, trips.length);
  const parts = [`${canvas.width}×${canvas.height}`, `${frames.recent.length} fps`, `${average.toFixed(1)} ms/frame`, encoding];
  const match = /draw;dur=([\d.]+).*encode;dur=([\d.]+)/.exec(timing || "");
  if (match) parts.push(`draw ${match[1]} ms`, `encode ${match[2]} ms`);
  $("status").textContent = parts.join(" · ");
}

function fitCanvas() {
  const stage = $("stage");
  const width = Math.max(1, Math.min(4096, Math.floor(stage.clientWidth)));
  const height = Math.max(1, Math.min(4096, Math.floor(stage.clientHeight)));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    invalidate();
  }
}

// ---- pointer: orbit, zoom, pick, select -------------------------------------------

let drag = null;

function canvasPoint(event) {
  const box = canvas.getBoundingClientRect();
  return { x: Math.floor(event.clientX - box.left), y: Math.floor(event.clientY - box.top) };
}

canvas.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  canvas.setPointerCapture(event.pointerId);
  canvas.focus();
  const at = canvasPoint(event);
  drag = { start: at, last: at, moved: false, select: event.shiftKey, add: event.ctrlKey || event.metaKey };
  if (!drag.select) canvas.classList.add("dragging");
});

canvas.addEventListener("pointermove", (event) => {
  if (!drag) return;
  const at = canvasPoint(event);
  if (Math.abs(at.x - drag.start.x) + Math.abs(at.y - drag.start.y) > 3) drag.moved = true;
  if (drag.select) {
    const band = $("band");
    band.hidden = !drag.moved;
    band.style.left = `${Math.min(at.x, drag.start.x)}px`;
    band.style.top = `${Math.min(at.y, drag.start.y)}px`;
    band.style.width = `${Math.abs(at.x - drag.start.x)}px`;
    band.style.height = `${Math.abs(at.y - drag.start.y)}px`;
  } else if (drag.moved) {
    state.yaw = (state.yaw - (at.x - drag.last.x) * 0.5) % 360;
    state.pitch = Math.max(-89, Math.min(89, state.pitch + (at.y - drag.last.y) * 0.5));
    invalidate();
  }
  drag.last = at;
});

canvas.addEventListener("pointerup", async (event) => {
  if (!drag) return;
  const done = drag;
  drag = null;
  canvas.classList.remove("dragging");
  $("band").hidden = true;
  const at = canvasPoint(event);
  if (done.select) {
    const area = done.moved
      ? { x0: done.start.x, y0: done.start.y, x1: at.x, y1: at.y, mode: done.add ? "add" : "replace" }
      : { x0: at.x - 5, y0: at.y - 5, x1: at.x + 5, y1: at.y + 5, mode: "toggle" };
    await select(area);
  } else if (!done.moved) {
    await pick(at.x, at.y);
  }
});

canvas.addEventListener("wheel", (event) => {
  event.preventDefault();
  state.zoom = Math.max(0.05, Math.min(50, state.zoom * Math.exp(-event.deltaY * 0.0015)));
  invalidate();
}, { passive: false });

async function select(area) {
  const result = await call("api/select", { ...viewParams(), ...area }, "POST");
  if (!result.ok) return notify({ caption: "Selection", text: result.body.error, icon: "error" });
  await refreshInfo();
  invalidate();
}

async function pick(x, y) {
  const result = await call("api/pick", { ...viewParams(), x, y });
  if (!result.ok) return notify({ caption: "Pick", text: result.body.error, icon: "error" });
  const marker = $("marker");
  marker.hidden = false;
  marker.style.left = `${x}px`;
  marker.style.top = `${y}px`;
  showPicked(result.body);
}

function showPicked(p) {
  const box = $("picked");
  box.dataset.face = p.face;
  if (p.face < 0) {
    box.textContent = `nothing at (${p.x}, ${p.y})`;
    return;
  }
  const colour = `#${(p.record.colour & 0xffffff).toString(16).padStart(6, "0")}`;
  let html = `<b>face ${p.face}</b> at (${p.x}, ${p.y})<br>` +
    `points ${p.record.points.join(", ")} · flags 0x${(p.record.flags >>> 0).toString(16)} · colour <code>${colour}</code>` +
    `<table>${p.points.map((q) => `<tr${q.index === p.point ? ' style="color:var(--accent)"' : ""}><td>${q.index}</td>` +
      `<td class="n">${q.x.toFixed(3)}</td><td class="n">${q.y.toFixed(3)}</td><td class="n">${q.z.toFixed(3)}</td>` +
      `<td>${q.selected ? "selected" : ""}</td></tr>`).join("")}</table>`;
  html += `nearest point: ${p.point}`;
  if (p.texture) {
    html += `<br>texture ${p.texture.texture}${p.texture.name ? ` "${escapeHtml(p.texture.name)}"` : ""}, ` +
      `uv ${p.texture.uv.map((c) => `(${c[0]}, ${c[1]})`).join(" ")}`;
  }
  box.innerHTML = html;
}

// ---- keys -------------------------------------------------------------------------

document.addEventListener("keydown", async (event) => {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
  if ($("tool-dialog").open) return;
  const key = event.key;
  if ((event.ctrlKey || event.metaKey) && key.toLowerCase() === "z") {
    event.preventDefault();
    return event.shiftKey ? history("api/redo") : history("api/undo");
  }
  if ((event.ctrlKey || event.metaKey) && key.toLowerCase() === "y") {
    event.preventDefault();
    return history("api/redo");
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  if (VIEWS[key]) {
    [state.yaw, state.pitch] = VIEWS[key];
  } else if (key === "0") {
    Object.assign(state, HOME, { steady: false });
  } else if (key === "+" || key === "=") {
    state.zoom = Math.min(50, state.zoom * 1.25);
  } else if (key === "-") {
    state.zoom = Math.max(0.05, state.zoom / 1.25);
  } else if (key === "ArrowLeft" || key === "ArrowRight") {
    state.yaw += key === "ArrowLeft" ? 15 : -15;
  } else if (key === "ArrowUp" || key === "ArrowDown") {
    state.pitch = Math.max(-89, Math.min(89, state.pitch + (key === "ArrowUp" ? 15 : -15)));
  } else if (key === "a" || key === "A") {
    return select({ x0: -4096, y0: -4096, x1: 8191, y1: 8191, mode: "replace" });
  } else if (key === "Escape") {
    return select({ x0: -4096, y0: -4096, x1: -4096, y1: -4096, mode: "replace" });
  } else {
    return;
  }
  event.preventDefault();
  invalidate();
});

// ---- display toggles and animation ----------------------------------------------

for (const id of ["wire", "edges", "glass"]) {
  $(id).addEventListener("change", () => { state[id] = $(id).checked; invalidate(); });
}
$("format").addEventListener("change", () => { state.format = $("format").value; invalidate(); });
$("encoding").addEventListener("change", () => { state.encoding = $("encoding").value; invalidate(); });
$("language").addEventListener("change", () => { state.language = $("language").value; showTools(); });

let playing = null;

function currentAnimation() {
  return info && info.animations[+$("animation-name").value];
}

function setFrame(frame) {
  state.frame = frame;
  $("frame").value = frame;
  const a = currentAnimation();
  $("frame-label").textContent = a ? `${frame - a.first_frame + 1}/${a.frames} (#${frame})` : "";
  invalidate();
}

$("animation-name").addEventListener("change", () => {
  const a = currentAnimation();
  $("frame").min = a.first_frame;
  $("frame").max = a.first_frame + a.frames - 1;
  setFrame(a.first_frame);
});
$("frame").addEventListener("input", () => { state.steady = true; setFrame(+$("frame").value); });
$("play").addEventListener("click", () => {
  if (playing) {
    clearInterval(playing);
    playing = null;
    $("play").textContent = "▶";
    return;
  }
  $("play").textContent = "❚❚";
  state.steady = true;
  playing = setInterval(() => {  // MD2 animations are made for 10 frames a second
    const a = currentAnimation();
    if (!a) return;
    setFrame(state.frame + 1 > a.first_frame + a.frames - 1 ? a.first_frame : state.frame + 1);
  }, 100);
});

function showAnimations() {
  const section = $("animation");
  section.hidden = info.animations.length === 0;
  if (section.hidden) return;
  const names = $("animation-name");
  if (names.options.length !== info.animations.length) {
    names.innerHTML = info.animations.map((a, i) => `<option value="${i}">${escapeHtml(a.name)} (${a.frames})</option>`).join("");
    names.dispatchEvent(new Event("change"));
  }
  const playable = info.animations_playable;
  for (const id of ["animation-name", "frame", "play"]) $(id).disabled = !playable;
  $("animation-note").hidden = playable;
  $("animation-note").textContent = "The tool runs changed the points; undo them to play the animations.";
  if (!playable) {
    state.frame = -1;
    if (playing) $("play").click();
  } else if (state.frame < 0) {
    setFrame(currentAnimation().first_frame);
  }
}

// ---- tools, dialog forms, notices, undo ----------------------------------------

function showTools() {
  const menu = $("tools-menu");
  menu.innerHTML = "";
  for (const tool of info.tools) {
    const button = document.createElement("button");
    button.dataset.tool = tool.name;
    button.textContent = tool.label[state.language] || tool.name;
    const detail = document.createElement("small");
    detail.textContent = tool.name;
    button.appendChild(detail);
    button.title = tool.info[state.language] || "";
    button.addEventListener("click", () => { menu.hidden = true; runTool(tool.name); });
    menu.appendChild(button);
  }
}

for (const [button, menu] of [["tools-button", "tools-menu"], ["downloads-button", "downloads-menu"]]) {
  $(button).addEventListener("click", (event) => {
    event.stopPropagation();
    $(menu).hidden = !$(menu).hidden;
  });
}
document.addEventListener("click", () => { $("tools-menu").hidden = true; $("downloads-menu").hidden = true; });

async function runTool(name, fields = null) {
  const params = { name };
  if (fields) Object.assign(params, fields);
  const result = await call("api/tool", params, "POST");
  const body = result.body;
  for (const notice of body.notices || []) notify(notice);
  if (body.status === "dialog") return openDialog(name, body.dialog);
  if (body.status === "rejected") return body;
  if (!result.ok) notify({ caption: name, text: body.error || `the tool failed (${result.status})`, icon: "error" });
  if (body.info) showInfo(body.info);
  invalidate();
  return body;
}

// The plug-in's dialog, laid out from its resource in dialog units.
function openDialog(tool, form) {
  const dialog = $("tool-dialog");
  const body = $("tool-body");
  const unit = { x: 1.75, y: 1.9 };
  $("tool-caption").textContent = form.caption || tool;
  $("tool-error").hidden = true;
  body.innerHTML = "";
  body.style.width = `${(form.width || 180) * unit.x}px`;
  body.style.height = `${(form.height || 70) * unit.y}px`;
  const fields = [];
  for (const control of form.controls) {
    let element;
    if (control.kind === "label") {
      element = document.createElement("span");
      element.textContent = control.text;
    } else if (control.kind === "edit") {
      element = document.createElement("input");
      element.value = control.text;
      element.name = `f${control.id}`;
      if (control.digits_only) { element.inputMode = "numeric"; element.pattern = "[0-9]*"; }
      if (control.min !== undefined) element.dataset.min = control.min;
      if (control.max !== undefined) element.dataset.max = control.max;
      element.autocomplete = "off";
      fields.push(element);
    } else {
      element = document.createElement("button");
      element.type = control.id === 1 ? "submit" : "button";
      element.textContent = control.text;
      element.dataset.id = control.id;
      if (control.id === 2) element.addEventListener("click", () => dialog.close());
    }
    if (control.x !== undefined) {
      Object.assign(element.style, {
        left: `${control.x * unit.x}px`, top: `${control.y * unit.y}px`,
        width: `${control.width * unit.x}px`, height: `${control.height * unit.y}px`,
      });
    }
    body.appendChild(element);
  }
  $("tool-form").onsubmit = async (event) => {
    event.preventDefault();
    const values = {};
    for (const field of fields) {
      const text = field.value.trim();
      const { min, max } = field.dataset;
      if (min !== undefined && !(/^\d+$/.test(text) && +text >= +min && +text <= +max)) {
        return showDialogError(field, `Enter a whole number from ${min} to ${max}.`);
      }
      if (field.pattern && !new RegExp(`^${field.pattern}$`).test(text)) return showDialogError(field, "Digits only.");
      values[field.name] = text;
    }
    const answer = await runTool(tool, values);
    if (answer && answer.status === "rejected") return showDialogError(fields[0], answer.error);
    dialog.close();
  };
  $("tool-close").onclick = () => dialog.close();
  dialog.showModal();
  if (fields[0]) fields[0].select();
}

function showDialogError(field, text) {
  $("tool-error").textContent = text;
  $("tool-error").hidden = false;
  field.setAttribute("aria-invalid", "true");
  field.focus();
}

const ICONS = { error: "✖", warning: "⚠", information: "ℹ", question: "?", none: "•" };

function notify(notice) {
  const box = document.createElement("div");
  box.className = `notice ${notice.icon}`;
  box.dataset.icon = notice.icon;
  box.innerHTML = `<span class="icon">${ICONS[notice.icon] || "•"}</span>` +
    `<div><div class="caption"></div><div class="text"></div></div><button aria-label="Dismiss">×</button>`;
  box.querySelector(".caption").textContent = notice.caption;
  box.querySelector(".text").textContent = notice.text;
  box.querySelector("button").addEventListener("click", () => box.remove());
  $("notices").appendChild(box);
  if (notice.icon !== "error") setTimeout(() => box.remove(), 12000);
}

async function history(path) {
  const result = await call(path, {}, "POST");
  if (!result.ok) return notify({ caption: "History", text: result.body.error, icon: "information" });
  showInfo(result.body);
  invalidate();
}
$("undo").addEventListener("click", () => history("api/undo"));
$("redo").addEventListener("click", () => history("api/redo"));

// ---- model information and downloads --------------------------------------------

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function showInfo(next) {
  info = next;
  document.title = `${info.file} – vexo view`;
  $("title").textContent = info.file;
  const counts = Object.entries(info.counts)
    .map(([name, n]) => `<tr><td>${name.replace("_", " ")}</td><td class="n" data-count="${name}">${n}</td></tr>`).join("");
  let html = `<table>${counts}<tr><td>selected points</td><td class="n" data-count="selected">${info.selected_points}</td></tr></table>`;
  if (info.objects.length) html += `<h2>Objects</h2><ul>${info.objects.map((o) => `<li>${escapeHtml(o)}</li>`).join("")}</ul>`;
  if (info.textures.length) {
    html += `<h2>Textures</h2><ul>${info.textures.map((t) => `<li>${escapeHtml(t.name)} → ` +
      `${t.found ? escapeHtml(t.file.split("/").pop()) : "<i>not found</i>"}</li>`).join("")}</ul>`;
  }
  for (const note of info.texture_notes) html += `<p class="note">${escapeHtml(note)}</p>`;
  if (info.animations.length) {
    html += `<h2>Animations</h2><ul>${info.animations.map((a) => `<li>${escapeHtml(a.name)}: frames ${a.first_frame}–${a.last_frame}</li>`).join("")}</ul>`;
  }
  $("info").innerHTML = html;
  $("undo").disabled = info.undo.length === 0;
  $("redo").disabled = info.redo.length === 0;
  $("undo").title = info.undo.length ? `Undo ${info.undo[info.undo.length - 1]} (Ctrl+Z)` : "Nothing to undo";
  $("redo").title = info.redo.length ? `Redo ${info.redo[info.redo.length - 1]} (Ctrl+Y)` : "Nothing to redo";
  const downloads = info.downloads || [];
  $("downloads").hidden = downloads.length === 0;
  $("downloads-menu").innerHTML = downloads.map((d) =>
    `<button data-format="${escapeHtml(d.format)}">${escapeHtml(d.label)}</button>`).join("");
  for (const button of $("downloads-menu").querySelectorAll("button")) {
    button.addEventListener("click", () => download(button.dataset.format));
  }
  showTools();
  showAnimations();
}

// The model written by vexo's converter, then each file it wrote saved by the browser.
async function download(format) {
  const result = await call("api/export", { format }, "POST");
  if (!result.ok) return notify({ caption: "Download", text: result.body.error, icon: "error" });
  result.body.files.forEach((file, index) => {
    const link = document.createElement("a");
    link.href = api("api/download", { file: index });
    link.download = file.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  });
  for (const note of result.body.notes || []) notify({ caption: "Download", text: note, icon: "information" });
}

async function refreshInfo() {
  const result = await call("api/info");
  if (result.ok) showInfo(result.body);
}

// For the browser test and the curious: the view's state and the address of its frame.
window.vexo = { state, frames, frameUrl, viewParams, info: () => info };

new ResizeObserver(fitCanvas).observe($("stage"));
refreshInfo().then(() => { fitCanvas(); invalidate(); });
