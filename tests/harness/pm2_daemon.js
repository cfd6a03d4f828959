// Asks the PM2 daemon that runs now, through PM2's own API; never starts one.
//   node pm2_daemon.js <folder of the PM2 package> running
//     exits with 0 when a daemon runs, 2 when none does;
//   node pm2_daemon.js <folder of the PM2 package> environment
//     prints the daemon's environment as the daemon itself reports it (the
//     process.env of PM2's getReport, behind "pm2 report"): one line a
//     variable, "NAME=value", a line break in a value written as "\n"; exits
//     with 2 when no daemon runs.
const pm2 = require(process.argv[2]);
const question = process.argv[3];

function fail(code, message) {
  process.stderr.write(message + '\n');
  process.exit(code);
}

if (question !== 'running' && question !== 'environment') {
  fail(1, 'unknown question: ' + question);
}

pm2.Client.pingDaemon((alive) => {
  if (!alive) {
    fail(2, 'no PM2 daemon runs');
  }
  if (question === 'running') {
    process.exit(0);
  }
  pm2.connect((error) => {
    if (error) {
      fail(1, 'cannot connect to the PM2 daemon: ' + error);
    }
    pm2.Client.executeRemote('getReport', {}, (reportError, report) => {
      if (reportError || !report || !report.env) {
        fail(1, 'the PM2 daemon gave no report: ' + reportError);
      }
      const lines = Object.entries(report.env).map(([name, value]) => name + '=' + String(value).replace(/\n/g, '\\n'));
      process.stdout.write(lines.join('\n') + '\n', () => {
        pm2.disconnect();
        process.exit(0);
      });
    });
  });
});
