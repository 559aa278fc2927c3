// A private Xvfb for one engine's windows, so that two engines side by side
// never take the focus from each other. Resolves to { display, close }.
import { spawn } from 'node:child_process';

export function privateDisplay() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                        { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let number = '', err = '';
    const stop = () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    };
    process.once('exit', stop);
    child.stderr.on('data', (c) => { err = (err + c).slice(-2000); });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err}`)));
    child.stdio[3].on('data', (c) => {
      number += c;
      if (!number.includes('\n')) return;
      resolve({
        display: `:${number.trim()}`,
        close: () => new Promise((r) => {
          if (child.exitCode !== null || child.signalCode !== null) return r();
          child.once('exit', r);
          stop();
        }),
      });
    });
  });
}
