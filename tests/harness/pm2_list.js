// Reads a PM2 process list in JSON ("pm2 jlist", or PM2's saved dump.pm2) from
// standard input; prints one line a process: name, pid, status, restarts and
// script, separated by tabs.
let text = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { text += chunk; });
process.stdin.on('end', () => {
  const start = text.indexOf('[');
  const list = start < 0 ? [] : JSON.parse(text.slice(start));
  for (const entry of list) {
    const env = entry.pm2_env || entry;
    const fields = [entry.name, entry.pid ?? '', env.status ?? '', env.restart_time ?? '', env.pm_exec_path ?? ''];
    process.stdout.write(fields.join('\t') + '\n');
  }
});
