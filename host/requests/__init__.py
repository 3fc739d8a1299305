# -*- coding: utf-8 -*-
"""Stand-in for the HTTP client used by the add-on's server modules.

Every request the add-on makes through `post`, `get` or `request` is kept in
`calls` exactly as it was handed over: method, address, form data (a
dictionary or an already encoded body), headers, file parts and any other
option (time-out, certificate checking...).  A file part's content is read
when the request is made and its file object is kept, so a test can tell
afterwards whether the caller closed it.

What the request gets back comes from a script of replies that the test
queues with `reply(...)`, one item per request, in order:

  * a `Response` (see `respuesta`), returned as the server's reply;
  * an exception instance or class, raised as the client would raise it;
  * a callable, called with the recorded `Call`, whose result is used as
    one of the two above (it may also raise).

With nothing queued the stand-in really speaks HTTP, but only plain HTTP to
127.0.0.1 with a short time-out: a test server on the loopback address,
reached through the add-on's settings.  Any other address gives a
ConnectionError (https on the loopback address an SSLError, as the
certificate check of the real client would) and nothing leaves the machine.

Addresses are checked first, as the real client does: an address without a
scheme raises MissingSchema, another scheme than http/https InvalidSchema,
an address without a host InvalidURL.  Such a call is recorded too, with
`rejected` set to the error.
"""
import socket
import urllib
import urlparse
import httplib
import uuid

from requests import exceptions
from requests.exceptions import (RequestException, HTTPError, ConnectionError,
                                 SSLError, Timeout, MissingSchema,
                                 InvalidSchema, InvalidURL)

__all__ = ['post', 'get', 'request', 'calls', 'reply', 'reset', 'respuesta',
           'Response', 'exceptions']

#: Every request made, oldest first (`Call` objects).
calls = []

_script = []

#: Time-out, in seconds, of the loopback connections.
LOOPBACK_TIMEOUT = 10.0


class Response(object):
    """A reply: `text` (unicode), `content` (bytes), `status_code`, `headers`."""

    def __init__(self, text=u'', status_code=200, headers=None, url=None):
        if isinstance(text, unicode):
            self.text = text
            self.content = text.encode('utf-8')
        else:
            self.content = bytes(text)
            self.text = self.content.decode('utf-8', 'replace')
        self.status_code = status_code
        self.headers = dict(headers or {})
        self.url = url
        self.ok = status_code < 400

    def json(self, **kwargs):
        import json
        return json.loads(self.text, **kwargs)

    def raise_for_status(self):
        if self.status_code >= 400:
            raise HTTPError(u'%s Error for url: %s' % (self.status_code, self.url),
                            response=self)

    def __repr__(self):
        return '<Response [%s]>' % self.status_code


def respuesta(cuerpo=u'', status_code=200, headers=None):
    """A reply whose body is `cuerpo`; a non-text value is sent as JSON."""
    if not isinstance(cuerpo, basestring):
        import json
        cuerpo = json.dumps(cuerpo)
    return Response(cuerpo, status_code, headers)


class FilePart(object):
    """One file part of a multipart request."""

    def __init__(self, field, value):
        self.field = field
        self.value = value
        if isinstance(value, tuple):
            self.filename = value[0]
            self.fileobj = value[1] if len(value) > 1 else None
            self.content_type = value[2] if len(value) > 2 else None
        else:
            self.fileobj = value
            self.filename = getattr(value, 'name', field)
            self.content_type = None
        obj = self.fileobj
        if hasattr(obj, 'read'):
            self.content = obj.read()
        else:
            self.content = obj

    @property
    def closed(self):
        """True when the caller has closed the part's file object."""
        return bool(getattr(self.fileobj, 'closed', True))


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
        self.rejected = None
        self.response = None
        if files:
            items = files.items() if hasattr(files, 'items') else files
            for field, value in items:
                self.parts[field] = FilePart(field, value)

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
    return parts


def _as_bytes(value):
    if isinstance(value, unicode):
        return value.encode('utf-8')
    return str(value)


def _encode_form(data):
    if data is None:
        return ''
    if isinstance(data, basestring):
        return _as_bytes(data)
    items = data.items() if hasattr(data, 'items') else data
    return urllib.urlencode([(_as_bytes(k), _as_bytes(v)) for k, v in items])


def _encode_multipart(data, parts):
    boundary = uuid.uuid4().hex
    out = []
    items = []
    if data:
        items = data.items() if hasattr(data, 'items') else data
    for name, value in items:
        out.append('--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n'
                   % (boundary, _as_bytes(name), _as_bytes(value)))
    for part in parts.values():
        filename = part.filename
        if not isinstance(filename, basestring):
            filename = part.field
        filename = _as_bytes(filename).replace('\\', '/').split('/')[-1]
        out.append('--%s\r\nContent-Disposition: form-data; name="%s"; '
                   'filename="%s"\r\nContent-Type: %s\r\n\r\n'
                   % (boundary, _as_bytes(part.field), filename,
                      part.content_type or 'application/octet-stream'))
        out.append(_as_bytes(part.content or ''))
        out.append('\r\n')
    out.append('--%s--\r\n' % boundary)
    return ''.join(out), 'multipart/form-data; boundary=%s' % boundary


def _loopback(call, parts):
    if parts.scheme == 'https':
        raise SSLError('[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify '
                       'failed (the stand-in opens no TLS connection)')
    if parts.hostname != '127.0.0.1':
        raise ConnectionError("Failed to establish a new connection: the "
                              "stand-in reaches only 127.0.0.1, not %r"
                              % parts.hostname)
    headers = dict((_as_bytes(k), _as_bytes(v))
                   for k, v in (call.headers or {}).items())
    lower = dict((k.lower(), k) for k in headers)
    if call.method == 'GET' and not call.data and not call.parts:
        body = None
    elif call.parts:
        body, ctype = _encode_multipart(call.data, call.parts)
        headers[lower.get('content-type', 'Content-Type')] = ctype
    else:
        body = _encode_form(call.data)
        if not isinstance(call.data, basestring) and 'content-type' not in lower:
            headers['Content-Type'] = 'application/x-www-form-urlencoded'
    path = parts.path or '/'
    if parts.query:
        path += '?' + parts.query
    conn = httplib.HTTPConnection('127.0.0.1', parts.port or 80,
                                  timeout=LOOPBACK_TIMEOUT)
    try:
        try:
            conn.request(call.method, path, body, headers)
            reply_ = conn.getresponse()
            content = reply_.read()
        except socket.timeout as e:
            raise exceptions.ReadTimeout(str(e))
        except (socket.error, httplib.HTTPException) as e:
            raise ConnectionError(str(e))
        return Response(content, reply_.status, dict(reply_.getheaders()),
                        url=call.url)
    finally:
        conn.close()


def request(method, url, **kwargs):
    call = Call(method.upper(), url, **kwargs)
    calls.append(call)
    try:
        parts = _check_url(url)
    except RequestException as e:
        call.rejected = e
        raise
    if _script:
        item = _script.pop(0)
        if callable(item) and not isinstance(item, (type, Response)) \
                and not isinstance(item, BaseException):
            item = item(call)
        if isinstance(item, BaseException) or (
                isinstance(item, type) and issubclass(item, BaseException)):
            raise item
        call.response = item
        return item
    call.response = _loopback(call, parts)
    return call.response


def post(url, data=None, json=None, **kwargs):
    return request('post', url, data=data, json=json, **kwargs)


def get(url, params=None, **kwargs):
    return request('get', url, params=params, **kwargs)
