# -*- coding: utf-8 -*-
"""Stand-in for the HTTP client used by the add-on's server modules.

It behaves like the host's HTTP client (requests 2.27) on the points the
add-on depends on, and keeps a record of every request:

  * `calls` lists each request as the caller handed it over (`Call`: method,
    address, form data, headers, file parts, other options such as the
    time-out), and `Call.sent` lists what went on the wire for it, one `Wire`
    per hop (a redirect adds one): the request line's method and address, the
    headers as sent and the encoded body.
  * Requests are prepared as the real client prepares them, before anything
    is sent: header values are checked (a CR or LF inside a value, or a
    leading blank, raises InvalidHeader naming only the header); form values
    None are left out, unicode goes as UTF-8, other values as their text;
    multipart bodies carry no content type of their own for a part, and a
    part's file name is a unicode text (a byte name is decoded as UTF-8, and
    a name that is not valid UTF-8 raises UnicodeDecodeError, as the real
    client does); a `.netrc` entry for the host (file named by $NETRC, else
    ~/.netrc or ~/_netrc) replaces any Authorization header by Basic
    credentials; proxies come from the http_proxy/https_proxy/all_proxy and
    no_proxy variables.
  * Replies are decoded as the real client decodes `text`: the charset the
    reply declares, ISO-8859-1 for a text/* type without one, UTF-8 for
    application/json without one, and otherwise a guess from the bytes (the
    stand-in guesses ASCII, then UTF-8, then Windows-1252).
  * A reply 301/302/303 to a POST is followed as a GET without body, 307/308
    keep the method and body (at most 30 hops, then TooManyRedirects); the
    Authorization header is dropped when the host, the port or the scheme
    changes (but not from http to https on the default ports), as the real
    client decides it.  A redirect's own body is read whole before the next
    hop; one that does not decode is read again raw, whole, as the real
    client does.
  * Without `timeout` the client waits as long as the server does; with one,
    each wait is bounded, not the request: a connection that takes longer
    raises ConnectTimeout (a ConnectionError and a Timeout), a server whose
    status line or headers do not come in time raises ReadTimeout (a Timeout,
    not a ConnectionError), and a body that stops coming a ConnectionError.
  * Bodies are read as the real client reads them: in pieces of 10 KiB off
    the wire (`raw.read`, `raw.stream`; `raw.tell()` counts the bytes taken
    off the wire), de-chunked, then decompressed when the reply says gzip or
    deflate (`content` and `iter_content` give the decompressed bytes).  A
    body is de-chunked when "chunked" is one item of its Transfer-Encoding
    list, as the real client decides it, and read as the real client reads
    it: each chunk-size line and trailer line by an unbounded readline of the
    connection's file (a buffered one, as the real client asks for).  A
    chunked body that ends without its last chunk, or a connection that
    breaks, raises ChunkedEncodingError; a body that ends before its declared
    Content-Length is taken as it is, without an error; a body that does not
    decompress raises ContentDecodingError.  With `stream=True` the body is
    read only when asked for.

What a request gets back comes from a script of replies that the test queues
with `reply(...)`, one item per hop, in order:

  * a `Response` (see `respuesta`), returned as the server's reply;
  * an exception instance or class, raised as the client would raise it;
  * a callable, called with the recorded `Call`, whose result is used as one
    of the two above (it may also raise).

With nothing queued the stand-in really speaks HTTP, but only to 127.0.0.1:
plain HTTP to a test server on the loopback address, reached through the
add-on's settings, and HTTP over TLS to it when $REQUESTS_CA_BUNDLE (or
$CURL_CA_BUNDLE) names the certificates to trust, checked as the real client
checks them.  Any other address gives a ConnectionError (https on the
loopback address without such a file an SSLError, as the certificate check
of the real client would) and nothing leaves the machine.

Addresses are checked first, as the real client does: an address without a
scheme raises MissingSchema, another scheme than http/https InvalidSchema,
an address without a host InvalidURL.  Such a call is recorded too, with
`rejected` set to the error.
"""
import base64
import binascii
import errno
import os
import re
import socket
import ssl
import urllib
import urlparse
import httplib
import logging
import zlib

from requests import exceptions
from requests.exceptions import (RequestException, HTTPError, ConnectionError,
                                 SSLError, Timeout, ConnectTimeout, ReadTimeout,
                                 ProxyError, MissingSchema, InvalidSchema,
                                 InvalidURL, InvalidHeader, TooManyRedirects,
                                 ChunkedEncodingError, ContentDecodingError,
                                 StreamConsumedError)

__all__ = ['post', 'get', 'request', 'calls', 'reply', 'reset', 'respuesta',
           'Response', 'exceptions']

__version__ = '2.27.1'

#: Every request made, oldest first (`Call` objects).
calls = []

# The real client's connection pool logs each new connection and each reply
# at DEBUG level on the caller's thread, under this name.
_log = logging.getLogger('urllib3.connectionpool')

_script = []

MAX_REDIRECTS = 30

# Bytes taken off the wire at a time when a body is read whole.
CONTENT_CHUNK_SIZE = 10 * 1024

DEFAULT_HEADERS = [('User-Agent', 'python-requests/%s' % __version__),
                   ('Accept-Encoding', 'gzip, deflate'),
                   ('Accept', '*/*'),
                   ('Connection', 'keep-alive')]


class CaseInsensitiveDict(dict):
    """Header names compared without regard to case; the last spelling set
    is the one kept."""

    def __init__(self, items=()):
        dict.__init__(self)
        self._names = {}
        for k, v in (items.items() if hasattr(items, 'items') else items):
            self[k] = v

    def _key(self, k):
        return k.lower() if isinstance(k, basestring) else k

    def __setitem__(self, k, v):
        key = self._key(k)
        self._names[key] = k
        dict.__setitem__(self, key, v)

    def __getitem__(self, k):
        return dict.__getitem__(self, self._key(k))

    def __delitem__(self, k):
        key = self._key(k)
        dict.__delitem__(self, key)
        del self._names[key]

    def __contains__(self, k):
        return dict.__contains__(self, self._key(k))

    def get(self, k, default=None):
        return dict.get(self, self._key(k), default)

    def pop(self, k, *default):
        key = self._key(k)
        self._names.pop(key, None)
        return dict.pop(self, key, *default)

    def items(self):
        return [(self._names[k], v) for k, v in dict.items(self)]

    def keys(self):
        return [self._names[k] for k in dict.keys(self)]

    def __iter__(self):
        return iter(self.keys())


class Response(object):
    """A reply: `content` (bytes), `text` (decoded as the real client does),
    `status_code`, `headers`, `encoding`, `url`, `history`.

    Built by a test with a unicode text, the body is that text in UTF-8 and,
    unless the headers say otherwise, it is declared as such."""

    def __init__(self, text=u'', status_code=200, headers=None, url=None, raw=None):
        self.headers = CaseInsensitiveDict(headers or {})
        self.raw = raw
        if raw is not None:
            self._content = False       # read from `raw` when asked for
        elif isinstance(text, unicode):
            self._content = text.encode('utf-8')
            if 'content-type' not in self.headers:
                self.headers['Content-Type'] = 'text/plain; charset=utf-8'
        else:
            self._content = bytes(text)
        self._content_consumed = raw is None
        self.status_code = status_code
        self.url = url
        self.history = []
        self.encoding = _encoding_from_headers(self.headers)

    @property
    def content(self):
        if self._content is False:
            if self._content_consumed:
                raise RuntimeError('The content for this response was already consumed')
            self._content = b''.join(self.iter_content(CONTENT_CHUNK_SIZE)) or b''
        self._content_consumed = True
        return self._content

    @content.setter
    def content(self, value):
        self._content = value
        self._content_consumed = True

    def iter_content(self, chunk_size=1, decode_unicode=False):
        def generate():
            try:
                for chunk in self.raw.stream(chunk_size, decode_content=True):
                    yield chunk
            except _ProtocolError as e:
                raise ChunkedEncodingError(e)
            except _DecodeError as e:
                raise ContentDecodingError(e)
            except _ReadTimeoutError as e:
                raise ConnectionError(e)
            self._content_consumed = True

        if self._content_consumed and isinstance(self._content, bool):
            raise StreamConsumedError()
        if self._content is not False:
            size = chunk_size or len(self._content) or 1
            return iter([self._content[i:i + size] for i in range(0, len(self._content), size)])
        return generate()

    def close(self):
        if not self._content_consumed and self.raw is not None:
            self.raw.close()

    @property
    def ok(self):
        return self.status_code < 400

    @property
    def apparent_encoding(self):
        for codec in ('ascii', 'utf-8'):
            try:
                self.content.decode(codec)
                return codec
            except UnicodeDecodeError:
                pass
        return 'Windows-1252'

    @property
    def text(self):
        if not self.content:
            return u''
        encoding = self.encoding or self.apparent_encoding
        try:
            return unicode(self.content, encoding, 'replace')
        except (LookupError, TypeError):
            return unicode(self.content, errors='replace')

    @property
    def is_redirect(self):
        return 'location' in self.headers and self.status_code in (301, 302, 303, 307, 308)

    def json(self, **kwargs):
        import json
        return json.loads(self.text, **kwargs)

    def raise_for_status(self):
        if 400 <= self.status_code < 600:
            kind = 'Client' if self.status_code < 500 else 'Server'
            raise HTTPError(u'%s %s Error: for url: %s' % (self.status_code, kind, self.url),
                            response=self)

    def __repr__(self):
        return '<Response [%s]>' % self.status_code


def _encoding_from_headers(headers):
    ctype = headers.get('content-type')
    if not ctype:
        return None
    parts = [p.strip() for p in ctype.split(';')]
    params = {}
    for p in parts[1:]:
        if '=' in p:
            k, v = p.split('=', 1)
            params[k.strip().lower()] = v.strip()
    if 'charset' in params:
        return params['charset'].strip('\'"')
    if 'text' in parts[0]:
        return 'ISO-8859-1'
    if 'application/json' in parts[0]:
        return 'utf-8'
    return None


def respuesta(cuerpo=u'', status_code=200, headers=None):
    """A reply whose body is `cuerpo`; a non-text value is sent as JSON
    (application/json, UTF-8)."""
    if not isinstance(cuerpo, basestring):
        import json
        cuerpo = json.dumps(cuerpo)
        headers = dict(headers or {})
        headers.setdefault('Content-Type', 'application/json')
    return Response(cuerpo, status_code, headers)


class FilePart(object):
    """One file part of a multipart request, as the caller handed it: the
    field, the file name the client takes (the name given in a tuple, else
    the base name of the file object's `name`, else the field), the content
    read when the request is prepared, and the part's own content type (the
    third item of a tuple; none otherwise)."""

    def __init__(self, field, value):
        self.field = field
        self.value = value
        self.content_type = None
        if isinstance(value, (tuple, list)):
            self.filename = value[0]
            self.fileobj = value[1] if len(value) > 1 else None
            self.content_type = value[2] if len(value) > 2 else None
        else:
            self.fileobj = value
            self.filename = _guess_filename(value) or field
        obj = self.fileobj
        if isinstance(obj, (str, unicode, bytearray)) or obj is None:
            self.content = obj
        elif hasattr(obj, 'read'):
            self.content = obj.read()
        else:
            self.content = obj

    @property
    def closed(self):
        """True when the caller has closed the part's file object."""
        return bool(getattr(self.fileobj, 'closed', True))


class Wire(object):
    """One request as it went on the wire."""

    def __init__(self, method, url, headers, body):
        self.method = method
        self.url = url
        self.headers = headers    # CaseInsensitiveDict of byte texts
        self.body = body          # bytes, or None
        self.target = None        # the request line's address, once sent to a server

    def __repr__(self):
        return '<Wire %s %s>' % (self.method, self.url)


class Call(object):
    """One request as the caller handed it to the client."""

    def __init__(self, method, url, data=None, params=None, headers=None,
                 files=None, json=None, **options):
        self.method = method
        self.url = url
        self.data = data
        self.params = params
        self.headers = headers
        self.json = json
        self.files = files
        self.options = options
        self.parts = {}
        self.part_list = []
        self.rejected = None
        self.response = None
        self.sent = []
        if files:
            items = files.items() if hasattr(files, 'items') else files
            for field, value in items:
                part = FilePart(field, value)
                self.parts[field] = part
                self.part_list.append(part)

    def fields(self):
        """The form's fields as a list of (name, value) pairs.

        A dictionary is listed as it stands; an encoded body is decoded by the
        rules of application/x-www-form-urlencoded, keeping blank values.
        """
        if self.data is None:
            return []
        if isinstance(self.data, basestring):
            body = self.data
            if isinstance(body, unicode):
                body = body.encode('utf-8')
            return urlparse.parse_qsl(body, keep_blank_values=True,
                                      strict_parsing=bool(body))
        if hasattr(self.data, 'items'):
            return list(self.data.items())
        return list(self.data)

    def files_closed(self):
        return all(part.closed for part in self.parts.values())

    def __repr__(self):
        return '<Call %s %r>' % (self.method, self.url)


def reset():
    """Forget the recorded calls and any reply still queued."""
    del calls[:]
    del _script[:]


def reply(*items):
    """Queue replies for the next requests, one item per request."""
    _script.extend(items)


def pending():
    """Replies queued and not used yet."""
    return list(_script)


# ---------------------------------------------------------------- preparing

def _check_url(url):
    if not isinstance(url, basestring):
        raise InvalidURL('Invalid URL %r' % (url,))
    try:
        text = url if isinstance(url, str) else url.encode('utf-8')
    except UnicodeError:
        raise InvalidURL('Invalid URL %r' % (url,))
    text = text.strip()
    if ':' not in text or not text.split(':', 1)[0]:
        raise MissingSchema('Invalid URL %r: No schema supplied. '
                            'Perhaps you meant http://%s?' % (url, text))
    scheme = text.split(':', 1)[0].lower()
    if scheme not in ('http', 'https'):
        raise InvalidSchema("No connection adapters were found for '%s'" % text)
    parts = urlparse.urlsplit(text)
    if not parts.hostname:
        raise InvalidURL('Invalid URL %r: No host supplied' % (url,))
    return text, parts


# A header value: empty, or no leading blank and no CR or LF (as the real
# client checks it, `$` also accepts one final line feed).
_CLEAN_HEADER = re.compile(r'^\S[^\r\n]*$|^$')
# What the interpreter's HTTP connection refuses when the line is written.
_ILLEGAL_VALUE = re.compile(r'\n(?![ \t])|\r(?![ \t\n])')


def _prepare_headers(headers):
    out = CaseInsensitiveDict(DEFAULT_HEADERS)
    for name, value in (headers or {}).items():
        if value is None:
            out.pop(name, None)
            continue
        if not isinstance(value, basestring):
            raise InvalidHeader('Value for header {%s: %s} must be of type str or bytes, not %s'
                                % (name, value, type(value)))
        if not _CLEAN_HEADER.match(value):
            raise InvalidHeader('Invalid return character or leading space in header: %s' % name)
        if isinstance(name, unicode):
            name = name.encode('ascii')
        out[name] = value
    return out


def _form_pairs(data):
    """The (name, value) pairs of a form as the real client takes them: a
    list value gives one field per item, None is left out."""
    items = data.items() if hasattr(data, 'items') else data
    pairs = []
    for k, vs in items:
        if isinstance(vs, basestring) or not hasattr(vs, '__iter__'):
            vs = [vs]
        for v in vs:
            if v is not None:
                pairs.append((k, v))
    return pairs


def _encode_form(data):
    pairs = []
    for k, v in _form_pairs(data):
        k = k.encode('utf-8') if isinstance(k, unicode) else k
        v = v.encode('utf-8') if isinstance(v, unicode) else v
        pairs.append((k, v))
    return urllib.urlencode(pairs, doseq=True)


_HTML5_ESCAPES = dict([(u'"', u'%22'), (u'\\', u'\\\\')] +
                      [(unichr(c), u'%%%02X' % c) for c in range(0x20) if c != 0x1B])


def _header_param(name, value):
    if isinstance(value, str):
        value = value.decode('utf-8')     # a byte file name must be UTF-8
    value = u''.join(_HTML5_ESCAPES.get(ch, ch) for ch in value)
    return u'%s="%s"' % (name, value)


def _guess_filename(obj):
    name = getattr(obj, 'name', None)
    if name and isinstance(name, basestring) and name[0] != '<' and name[-1] != '>':
        return os.path.basename(name)
    return None


def _encode_multipart(data, file_parts):
    if isinstance(data, basestring):
        raise ValueError('Data must not be a string.')
    parts = []
    if data and not isinstance(data, basestring):
        for field, v in _form_pairs(data):
            if not isinstance(v, str):
                v = unicode(v)
            field = field.decode('utf-8') if isinstance(field, str) else field
            parts.append((field, None, v.encode('utf-8') if isinstance(v, unicode) else v, None))
    for part in file_parts:
        if part.fileobj is None and part.content is None:
            continue
        parts.append((part.field, part.filename, part.content, part.content_type))
    boundary = binascii.hexlify(os.urandom(16))
    out = []
    for name, filename, content, ctype in parts:
        disposition = u'form-data; ' + _header_param(u'name', name)
        if filename is not None:
            disposition += u'; ' + _header_param(u'filename', filename)
        lines = [u'Content-Disposition: ' + disposition]
        if ctype:
            lines.append(u'Content-Type: %s' % ctype)
        out.append('--%s\r\n' % boundary)
        out.append((u'\r\n'.join(lines) + u'\r\n\r\n').encode('utf-8'))
        if isinstance(content, (int, long)):
            content = str(content)
        if isinstance(content, unicode):
            content = content.encode('utf-8')
        out.append(bytes(content))
        out.append('\r\n')
    out.append('--%s--\r\n' % boundary)
    return ''.join(out), 'multipart/form-data; boundary=%s' % boundary


def _netrc_auth(url):
    locations = [os.environ['NETRC']] if os.environ.get('NETRC') is not None else ['~/.netrc', '~/_netrc']
    path = None
    for loc in locations:
        try:
            loc = os.path.expanduser(loc)
        except KeyError:
            return None
        if os.path.exists(loc):
            path = loc
            break
    if path is None:
        return None
    host = urlparse.urlsplit(url).netloc.split('@')[-1].split(':')[0]
    try:
        import netrc
        entry = netrc.netrc(path).authenticators(host)
    except (netrc.NetrcParseError, IOError):
        return None
    if not entry:
        return None
    return (entry[0] if entry[0] else entry[1], entry[2])


def _basic(user, password):
    if isinstance(user, unicode):
        user = user.encode('latin1')
    if isinstance(password, unicode):
        password = password.encode('latin1')
    return 'Basic ' + base64.b64encode('%s:%s' % (user, password)).strip()


def _prepare_body(call, headers):
    body = None
    ctype = None
    if call.files:
        body, ctype = _encode_multipart(call.data, call.part_list)
    elif call.data:
        if isinstance(call.data, basestring) or hasattr(call.data, 'read'):
            body = call.data.read() if hasattr(call.data, 'read') else call.data
        else:
            body = _encode_form(call.data)
            ctype = 'application/x-www-form-urlencoded'
    if isinstance(body, unicode):
        body = body.encode('utf-8')
    if body is not None:
        headers['Content-Length'] = str(len(body))
    elif call.method not in ('GET', 'HEAD'):
        headers['Content-Length'] = '0'
    if ctype and 'content-type' not in headers:
        headers['Content-Type'] = ctype
    return body


# ---------------------------------------------------------------- sending

def _environ(name):
    return os.environ.get(name) or os.environ.get(name.upper())


def _proxy_for(parts):
    no_proxy = _environ('no_proxy')
    host = parts.hostname
    if no_proxy:
        if no_proxy.strip() == '*':
            return None
        for entry in no_proxy.replace(' ', '').split(','):
            if entry and (host == entry or host.endswith(entry if entry.startswith('.') else '.' + entry)
                          or '%s:%s' % (host, parts.port) == entry):
                return None
    proxies = {}
    for name, value in os.environ.items():
        if value and name.lower().endswith('_proxy'):
            proxies[name.lower()[:-6]] = value
    for key in (parts.scheme + '://' + host, parts.scheme, 'all://' + host, 'all'):
        if key in proxies:
            return proxies[key]
    return None


def _split_timeout(timeout):
    if isinstance(timeout, tuple):
        return timeout
    return timeout, timeout


def _where(host, port, path):
    return "HTTPConnectionPool(host='%s', port=%s): Max retries exceeded with url: %s" % (host, port, path)


def _ca_bundle():
    """The certificates a reply over TLS is checked against, as the real
    client takes them from the environment; None when none is named (the
    real client would then trust only public authorities, which no loopback
    server holds)."""
    return os.environ.get('REQUESTS_CA_BUNDLE') or os.environ.get('CURL_CA_BUNDLE')


def _tls(sock, host, port, read_timeout):
    """`sock` wrapped in TLS, the server's certificate checked against
    _ca_bundle() and the host name, as the real client checks them; a
    failure closes the socket."""
    try:
        context = ssl.create_default_context(cafile=_ca_bundle())
        return context.wrap_socket(sock, server_hostname=host)
    except socket.timeout:
        sock.close()
        raise ReadTimeout("HTTPSConnectionPool(host='%s', port=%s): Read timed out. (read timeout=%s)"
                          % (host, port, read_timeout))
    except (ssl.SSLError, ssl.CertificateError) as e:
        sock.close()
        raise SSLError("HTTPSConnectionPool(host='%s', port=%s): Max retries exceeded (Caused by SSLError(%r))"
                       % (host, port, e))
    except (socket.error, IOError) as e:
        sock.close()
        raise ConnectionError("('Connection aborted.', %r)" % (e,))


class _Connection(httplib.HTTPConnection):
    """A connection of the client: its own connect() opens the socket, as the
    real client's connections do."""

    def __init__(self, host, port, connect_timeout):
        httplib.HTTPConnection.__init__(self, host, port)
        self._connect_timeout = connect_timeout

    def connect(self):
        self.sock = socket.create_connection((self.host, self.port), self._connect_timeout)


def _loopback(call, url, parts, wire):
    proxy = _proxy_for(parts)
    target_host, target_port = parts.hostname, parts.port or (443 if parts.scheme == 'https' else 80)
    path = parts.path or '/'
    if parts.query:
        path += '?' + parts.query
    if proxy:
        if '://' not in proxy:
            proxy = 'http://' + proxy
        pparts = urlparse.urlsplit(proxy)
        if pparts.username:
            wire.headers['Proxy-Authorization'] = _basic(urllib.unquote(pparts.username),
                                                         urllib.unquote(pparts.password or ''))
        if pparts.hostname != '127.0.0.1':
            raise ProxyError("%s (Caused by ProxyError('Cannot connect to proxy.'))"
                             % _where(target_host, target_port, path))
        if parts.scheme == 'https':
            raise SSLError('[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed '
                           '(the stand-in opens no TLS tunnel through %s)' % pparts.hostname)
        connect_host, connect_port, line_url = '127.0.0.1', pparts.port or 80, url
    else:
        if parts.scheme == 'https' and not _ca_bundle():
            raise SSLError('[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify '
                           'failed (the stand-in opens no TLS connection)')
        if parts.hostname != '127.0.0.1':
            raise ConnectionError("%s (Caused by NewConnectionError('Failed to establish a new connection: "
                                  "the stand-in reaches only 127.0.0.1, not %s'))"
                                  % (_where(target_host, target_port, path), parts.hostname))
        connect_host, connect_port, line_url = '127.0.0.1', target_port, path
    wire.target = line_url
    connect_timeout, read_timeout = _split_timeout(call.options.get('timeout'))
    conn = _Connection(connect_host, connect_port, connect_timeout)
    raw = None
    _log.debug("Starting new %s connection (%d): %s:%s", 'HTTPS' if parts.scheme == 'https' and not proxy else 'HTTP',
               1, connect_host, connect_port)
    try:
        try:
            conn.connect()
        except socket.timeout:
            raise ConnectTimeout("%s (Caused by ConnectTimeoutError('Connection to %s timed out. "
                                 "(connect timeout=%s)'))" % (_where(target_host, target_port, path),
                                                               connect_host, connect_timeout))
        except socket.error as e:
            raise ConnectionError("%s (Caused by NewConnectionError('Failed to establish a new connection: "
                                  "[Errno %s] %s'))" % (_where(target_host, target_port, path),
                                                        e.errno, e.strerror or e))
        conn.sock.settimeout(read_timeout)
        if parts.scheme == 'https' and not proxy:
            conn.sock = _tls(conn.sock, target_host, target_port, read_timeout)
        sock = conn.sock
        try:
            conn.putrequest(wire.method, line_url, skip_host=False, skip_accept_encoding=True)
            for name, value in wire.headers.items():
                conn.putheader(name, value)
            conn.endheaders(wire.body)
            answer = conn.getresponse(buffering=True)
        except socket.timeout:
            raise ReadTimeout("HTTPConnectionPool(host='%s', port=%s): Read timed out. (read timeout=%s)"
                              % (target_host, target_port, read_timeout))
        except (socket.error, httplib.HTTPException) as e:
            raise ConnectionError("('Connection aborted.', %r)" % (e,))
        _log.debug('%s://%s:%s "%s %s %s" %s %s', parts.scheme, connect_host, connect_port, wire.method, line_url,
                   'HTTP/1.1', answer.status, answer.length)
        raw = _Raw(answer, sock, "HTTPConnectionPool(host='%s', port=%s)" % (target_host, target_port))
        return Response(None, answer.status, answer.getheaders(), url=url, raw=raw)
    finally:
        if raw is None and conn.sock is not None:
            conn.sock.close()


class _ProtocolError(Exception):
    pass


class _DecodeError(Exception):
    pass


class _ReadTimeoutError(Exception):
    pass


class _GzipDecoder(object):
    """gzip, member after member, as the real client decodes it."""

    def __init__(self):
        self._obj = zlib.decompressobj(16 + zlib.MAX_WBITS)
        self._first = True

    def decompress(self, data):
        out = []
        while data:
            try:
                out.append(self._obj.decompress(data))
            except zlib.error:
                if self._first:
                    raise
                break        # what follows the last member is ignored
            self._first = False
            data = self._obj.unused_data
            if not data:
                break
            self._obj = zlib.decompressobj(16 + zlib.MAX_WBITS)
        return b''.join(out)

    def flush(self):
        return self._obj.flush()


class _DeflateDecoder(object):
    """deflate with its zlib header, or raw deflate when the first bytes show
    none (servers send both)."""

    def __init__(self):
        self._obj = zlib.decompressobj()
        self._first = True
        self._seen = b''

    def decompress(self, data):
        if not data:
            return data
        if not self._first:
            return self._obj.decompress(data)
        self._seen += data
        try:
            out = self._obj.decompress(data)
            if out:
                self._first = False
                self._seen = b''
            return out
        except zlib.error:
            self._first = False
            self._obj = zlib.decompressobj(-zlib.MAX_WBITS)
            try:
                return self.decompress(self._seen)
            finally:
                self._seen = b''

    def flush(self):
        return self._obj.flush()


def _decoder_for(coding):
    names = [c.strip() for c in (coding or '').lower().split(',') if c.strip()]
    kinds = {'gzip': _GzipDecoder, 'x-gzip': _GzipDecoder, 'deflate': _DeflateDecoder}
    decoders = [kinds[n]() for n in names if n in kinds]
    return decoders or None


class _Raw(object):
    """The body of a reply as it comes off the connection."""

    def __init__(self, answer, sock, where):
        self._answer = answer
        self._sock = sock
        self._where = where
        self._bytes = 0
        self._done = False
        self._decoders = _decoder_for(answer.getheader('content-encoding'))
        codings = (answer.getheader('transfer-encoding') or '').lower().split(',')
        self._chunked = 'chunked' in [c.strip() for c in codings]
        self._chunk_left = None

    def tell(self):
        return self._bytes

    def close(self):
        self._done = True
        if self._sock is not None:
            self._answer.close()
            self._sock.close()
            self._sock = None

    @property
    def closed(self):
        return self._done

    def _broken(self, e):
        """What the client raises for a connection that failed while a body
        was read (the connection is closed)."""
        self.close()
        if isinstance(e, socket.timeout):
            return _ReadTimeoutError('%s: Read timed out.' % self._where)
        return _ProtocolError('Connection broken: %r' % (e,))

    def _decode(self, data, last):
        try:
            for decoder in reversed(self._decoders):
                data = decoder.decompress(data)
                if last:
                    data += decoder.flush()
        except (IOError, zlib.error) as e:
            raise _DecodeError('Received response with content-encoding: %s, but failed to decode it.'
                               % self._answer.getheader('content-encoding'), e)
        return data

    def read(self, amt=None, decode_content=True):
        if self._done:
            return b''
        try:
            data = self._answer.read(amt) if amt else self._answer.read()
        except (socket.error, httplib.HTTPException) as e:
            raise self._broken(e)
        self._bytes += len(data)
        last = not data or not amt
        if last:
            self.close()
        if decode_content and self._decoders:
            data = self._decode(data, last)
        return data

    def stream(self, amt=2 ** 16, decode_content=True):
        if self._chunked:
            for data in self._read_chunked(amt, decode_content):
                yield data
            return
        while not self._done:
            data = self.read(amt, decode_content)
            if data:
                yield data

    def _read_chunked(self, amt, decode_content):
        """The chunks of the body off the connection's file, as the real
        client reads them."""
        if self._done:
            return
        fp = self._answer.fp
        decoding = decode_content and self._decoders
        try:
            while True:
                if self._chunk_left is None:
                    line = fp.readline()
                    try:
                        self._chunk_left = int(line.split(b';', 1)[0], 16)
                    except ValueError:
                        self.close()
                        raise _ProtocolError("Connection broken: InvalidChunkLength(got length %r, 0 bytes read)"
                                             % line[:40])
                    if self._chunk_left == 0:
                        break
                size = self._chunk_left if amt is None else min(amt, self._chunk_left)
                chunk = self._answer._safe_read(size)
                self._bytes += len(chunk)
                self._chunk_left -= size
                if self._chunk_left == 0:
                    self._answer._safe_read(2)
                    self._chunk_left = None
                if decoding:
                    chunk = self._decode(chunk, False)
                if chunk:
                    yield chunk
            if decoding:
                tail = self._decode(b'', True)
                if tail:
                    yield tail
            while True:
                line = fp.readline()
                if not line or line == b'\r\n':
                    break
        except (socket.error, httplib.HTTPException) as e:
            raise self._broken(e)
        self.close()


def _check_header_lines(headers):
    """What the interpreter's HTTP connection refuses as it writes the
    header lines, before it connects."""
    for name, value in headers.items():
        value = str(value)
        if _ILLEGAL_VALUE.search(value):
            raise ValueError('Invalid header value %r' % (value,))


def _send(call, url, parts, wire):
    call.sent.append(wire)
    _check_header_lines(wire.headers)
    if _script:
        item = _script.pop(0)
        if callable(item) and not isinstance(item, (type, Response)) \
                and not isinstance(item, BaseException):
            item = item(call)
        if isinstance(item, BaseException) or (
                isinstance(item, type) and issubclass(item, BaseException)):
            raise item
        if item.url is None:
            item.url = url
        return item
    return _loopback(call, url, parts, wire)


_DEFAULT_PORTS = {'http': 80, 'https': 443}


def _should_strip_auth(old, new):
    """Whether a redirect from `old` to `new` (split addresses) drops the
    Authorization header, as the real client decides it."""
    if old.hostname != new.hostname:
        return True
    if old.scheme == 'http' and old.port in (80, None) and new.scheme == 'https' and new.port in (443, None):
        return False
    changed_port = old.port != new.port
    changed_scheme = old.scheme != new.scheme
    default_port = (_DEFAULT_PORTS.get(old.scheme), None)
    if not changed_scheme and old.port in default_port and new.port in default_port:
        return False
    return changed_port or changed_scheme


def request(method, url, **kwargs):
    call = Call(method.upper(), url, **kwargs)
    calls.append(call)
    try:
        text, parts = _check_url(url)
    except RequestException as e:
        call.rejected = e
        raise
    headers = _prepare_headers(call.headers)
    body = _prepare_body(call, headers)
    auth = _netrc_auth(text)
    if auth is not None:
        headers['Authorization'] = _basic(*auth)
    method = call.method
    history = []
    while True:
        wire = Wire(method, text, headers, body)
        response = _send(call, text, parts, wire)
        if not (kwargs.get('allow_redirects', True) and response.is_redirect):
            if not kwargs.get('stream'):
                response.content
            break
        history.append(response)
        try:
            response.content
        except (ChunkedEncodingError, ContentDecodingError, RuntimeError):
            response.raw.read(decode_content=False)
        if len(history) > MAX_REDIRECTS:
            raise TooManyRedirects('Exceeded %s redirects.' % MAX_REDIRECTS, response=response)
        location = response.headers['location']
        new = urlparse.urljoin(text, location)
        status = response.status_code
        if status in (302, 303) and method != 'HEAD' or status == 301 and method == 'POST':
            method = 'GET'
        headers = CaseInsensitiveDict(headers.items())
        if status not in (307, 308):
            for name in ('Content-Length', 'Content-Type', 'Transfer-Encoding'):
                headers.pop(name, None)
            body = None
        new_text, new_parts = _check_url(new)
        if _should_strip_auth(parts, new_parts):
            headers.pop('Authorization', None)
        auth = _netrc_auth(new_text)
        if auth is not None:
            headers['Authorization'] = _basic(*auth)
        text, parts = new_text, new_parts
    response.history = history
    call.response = response
    return response


def post(url, data=None, json=None, **kwargs):
    return request('post', url, data=data, json=json, **kwargs)


def get(url, params=None, **kwargs):
    return request('get', url, params=params, **kwargs)
